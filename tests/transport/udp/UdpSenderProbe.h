#pragma once

// What a UDP connection's sender check is tested with: a socket of some
// other host on loopback that sends chosen bytes, and the connection's
// count of datagrams from a wrong address, read back from its statistics.

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "core/wire/CCommand.h"
#include "tests/support/LogFileCapture.h"
#include "transport/statistics/UdpStatisticsCollector.h"
#include "transport/udp/buffers/UdpCmdBufferPlc.h"
#include "transport/udp/connection/CUdpConnection.h"
#include "transport/udp/connection/IUdpSocket.h"

namespace kltest
{

// A UDP socket bound to an ephemeral port of `address` (any of 127/8 is
// this machine's); sends synchronously.
class ForeignUdpSocket
{
public:
    explicit ForeignUdpSocket(const char* address)
        : m_socket(m_context,
                   boost::asio::ip::udp::endpoint(boost::asio::ip::make_address(address), 0))
    {
    }
    void SendTo(const std::vector<std::uint8_t>& bytes, const boost::asio::ip::udp::endpoint& to)
    {
        m_socket.send_to(boost::asio::buffer(bytes), to);
    }
    boost::asio::ip::udp::endpoint Local() const { return m_socket.local_endpoint(); }

private:
    boost::asio::io_context m_context;
    boost::asio::ip::udp::socket m_socket;
};

// Every "wa" the connection counted so far: its statistics are written to
// the log (which starts them again from zero) and all its statistics lines
// are summed. The log capture must take level 200.
inline std::uint32_t CountedWrongAddress(klasiolib::CUdpConnection& connection,
                                         const LogFileCapture& log)
{
    connection.GetStatistics().Dump();
    const std::regex line("UdpConnection\\[" + std::to_string(connection.GetConnectionID()) +
                          "\\]: UDP statistics: [^\\n]*?\\bwa=(\\d+)");
    const std::string text = log.Text();
    std::uint32_t total = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
         it != std::sregex_iterator(); ++it)
    {
        total += static_cast<std::uint32_t>(std::stoul((*it)[1].str()));
    }
    return total;
}

// The local endpoint of the connection's socket as 127.0.0.1 and its port.
inline boost::asio::ip::udp::endpoint LoopbackEndpointOf(klasiolib::CUdpConnection& connection)
{
    boost::system::error_code error;
    return boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4::loopback(),
                                          connection.GetSocket().LocalEndpoint(error).port());
}

// The numbered datagram of the command with `localID` in its header, as a
// peer would send it.
inline std::vector<std::uint8_t> NumberedDatagram(const klhelper::CCommand& command,
                                                  std::uint16_t localID)
{
    klasiolib::UdpCmdBufferPlc buffer;
    buffer.SetCCommand(command);
    buffer.SetLocalID(localID);
    const klasiolib::UdpBufferSequence parts = buffer.GetSendBuffers();
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < parts.count; ++i)
    {
        bytes.insert(bytes.end(), parts.parts[i].data, parts.parts[i].data + parts.parts[i].size);
    }
    return bytes;
}

}  // namespace kltest
