/*
 * Turns commands into raw UDP datagrams and back through the product's own command buffers, and
 * gives tests a blocking socket to carry the bytes. Encoding and decoding pick their buffer in one
 * place by layout, so both sides agree on the framing. The socket knows nothing of commands;
 * callers join the two.
 */
#include "tests/support/network/UdpDatagrams.h"

#include <poll.h>

#include <cstring>

#include "transport/connections/CCommandStreamParser.h"
#include "transport/udp/buffers/PeekStreamBuf.h"
#include "transport/udp/buffers/UdpCmdBufferLegacy.h"
#include "transport/udp/buffers/UdpCmdBufferPlc.h"

namespace kltest
{
namespace
{
std::unique_ptr<klasiolib::IUdpCmdBuffer> NewBuffer(DatagramLayout layout)
{
    if (layout == DatagramLayout::Legacy)
    {
        return std::make_unique<klasiolib::UdpCmdBufferLegacy>();
    }
    return std::make_unique<klasiolib::UdpCmdBufferPlc>();
}
}  // namespace

std::vector<std::uint8_t> EncodeDatagram(const klhelper::CCommand& command, DatagramLayout layout)
{
    std::unique_ptr<klasiolib::IUdpCmdBuffer> buffer = NewBuffer(layout);
    buffer->SetCCommand(command);
    const klasiolib::UdpBufferSequence parts = buffer->GetSendBuffers();
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < parts.count; ++i)
    {
        bytes.insert(bytes.end(), parts.parts[i].data, parts.parts[i].data + parts.parts[i].size);
    }
    return bytes;
}

std::optional<klhelper::CCommand> DecodeDatagram(const std::vector<std::uint8_t>& bytes,
                                                 DatagramLayout layout)
{
    std::unique_ptr<klasiolib::IUdpCmdBuffer> buffer = NewBuffer(layout);
    // Spreads the datagram over the receive parts as a scattered read would fill them: each part
    // takes at most its own size, and copying ends when the parts or the bytes run out.
    const klasiolib::UdpBufferSequence parts = buffer->GetReceiveBuffers(32768);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < parts.count && offset < bytes.size(); ++i)
    {
        const std::size_t n = std::min(parts.parts[i].size, bytes.size() - offset);
        std::memcpy(parts.parts[i].data, bytes.data() + offset, n);
        offset += n;
    }
    buffer->CommitReceived(bytes.size());
    klasiolib::CCommandStreamParser parser;
    parser.Append(buffer->GetStreamBuf().Data(), buffer->GetStreamBuf().Size());
    klhelper::CCommand command;
    klasiolib::CCommandHeader header;
    // A true result counts as no complete command.
    if (parser.Parse(command, header))
    {
        return std::nullopt;
    }
    return command;
}

TestUdpSocket::TestUdpSocket(const Endpoint& bind) : m_socket(m_context, bind) {}

void TestUdpSocket::SendTo(const std::vector<std::uint8_t>& bytes, const Endpoint& to)
{
    m_socket.send_to(boost::asio::buffer(bytes), to);
}

std::optional<std::vector<std::uint8_t>> TestUdpSocket::Receive(int limitMs, Endpoint* from)
{
    // poll bounds the wait, since receive_from alone would block. Zero (time-out) and a negative
    // value (failure) both come back as none.
    pollfd descriptor{m_socket.native_handle(), POLLIN, 0};
    if (::poll(&descriptor, 1, limitMs) <= 0)
    {
        return std::nullopt;
    }
    // Larger than the biggest UDP payload, so nothing is cut off.
    std::vector<std::uint8_t> bytes(65536);
    Endpoint sender;
    const std::size_t n = m_socket.receive_from(boost::asio::buffer(bytes), sender);
    bytes.resize(n);
    if (from != nullptr)
    {
        *from = sender;
    }
    return bytes;
}

}  // namespace kltest
