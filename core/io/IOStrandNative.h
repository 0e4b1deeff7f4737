#pragma once

// The boost.asio strand inside IOStrand, for the implementation files of
// asynchronous objects (never include this from a widely used header).

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "core/io/IOStrand.h"

namespace klhelper
{

struct IOStrand::Native
{
    explicit Native(boost::asio::io_context& service) : strand(service.get_executor()) {}

    boost::asio::strand<boost::asio::io_context::executor_type> strand;
};

}  // namespace klhelper
