#pragma once

// The boost.asio strand inside IOStrand, for the implementation files of
// asynchronous objects (never include this from a widely used header).

#include <utility>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "core/io/IOStrand.h"

namespace klhelper
{

struct IOStrand::Native
{
    explicit Native(boost::asio::io_context& service) : strand(service.get_executor()) {}

    boost::asio::strand<boost::asio::io_context::executor_type> strand;
};

// IOStrand::Post and Dispatch for a handler as it is: without the
// std::function around it, which costs an allocation of its own for any
// handler that holds a shared pointer. For the paths that run for every
// command or every block read.
template <typename Handler>
void PostUnwrapped(IOStrand& strand, Handler&& handler)
{
    boost::asio::post(strand.GetNative().strand, std::forward<Handler>(handler));
}

template <typename Handler>
void DispatchUnwrapped(IOStrand& strand, Handler&& handler)
{
    boost::asio::dispatch(strand.GetNative().strand, std::forward<Handler>(handler));
}

}  // namespace klhelper
