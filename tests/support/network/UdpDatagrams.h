#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "core/wire/CCommand.h"

namespace kltest
{

// The datagram forms of the product's UDP connections, built and read with
// its own buffers: the legacy layout (hole punching) and the numbered one
// (the router connector).
enum class DatagramLayout
{
    Legacy,
    Numbered
};

std::vector<std::uint8_t> EncodeDatagram(const klhelper::CCommand& command, DatagramLayout layout);
// None for bytes that hold no framed command.
std::optional<klhelper::CCommand> DecodeDatagram(const std::vector<std::uint8_t>& bytes,
                                                 DatagramLayout layout);

// A UDP socket of a test, bound on a loopback address, read synchronously
// with a time limit.
class TestUdpSocket
{
public:
    using Endpoint = boost::asio::ip::udp::endpoint;

    explicit TestUdpSocket(const Endpoint& bind);
    Endpoint Local() const { return m_socket.local_endpoint(); }
    void SendTo(const std::vector<std::uint8_t>& bytes, const Endpoint& to);
    // None when nothing arrived within `limit` milliseconds.
    std::optional<std::vector<std::uint8_t>> Receive(int limitMs, Endpoint* from = nullptr);

private:
    boost::asio::io_context m_context;
    boost::asio::ip::udp::socket m_socket;
};

}  // namespace kltest
