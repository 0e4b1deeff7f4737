#pragma once

// The socket of a TCP process connector, for the implementation files of the
// connector and the accept server only (it brings in boost.asio).

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace klhelper
{

struct TcpSocketHolder
{
    explicit TcpSocketHolder(boost::asio::io_context& service) : socket(service) {}

    boost::asio::ip::tcp::socket socket;
};

}  // namespace klhelper
