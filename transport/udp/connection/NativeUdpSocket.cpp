#include "transport/udp/connection/NativeUdpSocket.h"

#include <array>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/socket_base.hpp>

#include "core/errors/CException.h"
#include "core/io/CIOService.h"
#include "core/io/CloseOnExec.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klasiolib
{
namespace
{
boost::asio::io_context& UdpSocketService()
{
    boost::asio::io_context* service = klhelper::CIOService::Instance();
    if (service == nullptr)
    {
        throw klhelper::CException("NativeUdpSocket: the I/O service is gone");
    }
    return *service;
}

void ThrowIf(const boost::system::error_code& error, const char* operation)
{
    if (error)
    {
        throw boost::system::system_error(error, operation);
    }
}

std::array<boost::asio::const_buffer, 4> SendParts(IUdpCmdBuffer& buffer)
{
    const UdpBufferSequence parts = buffer.GetSendBuffers();
    std::array<boost::asio::const_buffer, 4> result;
    for (std::size_t i = 0; i < parts.count; ++i)
    {
        result[i] = boost::asio::const_buffer(parts.parts[i].data, parts.parts[i].size);
    }
    return result;
}

std::array<boost::asio::mutable_buffer, 4> ReceiveParts(IUdpCmdBuffer& buffer)
{
    const UdpBufferSequence parts = buffer.GetReceiveBuffers(kUdpReceivePayload);
    std::array<boost::asio::mutable_buffer, 4> result;
    for (std::size_t i = 0; i < parts.count; ++i)
    {
        result[i] = boost::asio::mutable_buffer(parts.parts[i].data, parts.parts[i].size);
    }
    return result;
}
}  // namespace

std::unique_ptr<IUdpSocket> NativeUdpSocket::Create()
{
    return std::unique_ptr<IUdpSocket>(new NativeUdpSocket());
}

NativeUdpSocket::NativeUdpSocket()
    : m_Socket(UdpSocketService()),
      m_RemoteEndpoint(boost::asio::ip::address_v4::any(), kDefaultRemotePort),
      m_SenderEndpoint(boost::asio::ip::address_v4::any(), 0)
{
    boost::system::error_code error;
    try
    {
        m_Socket.open(boost::asio::ip::udp::v4(), error);
        klhelper::MarkCloseOnExec(m_Socket.native_handle(), error);
        ThrowIf(error, "open");
        m_Socket.bind(Endpoint(boost::asio::ip::address_v4::any(), 0), error);
        ThrowIf(error, "bind");
        m_Socket.set_option(boost::asio::socket_base::receive_buffer_size(kReceiveBufferSize),
                            error);
        ThrowIf(error, "set_option");
        m_Socket.set_option(boost::asio::socket_base::send_buffer_size(kSendBufferSize), error);
        ThrowIf(error, "set_option");
    }
    catch (...)
    {
        boost::system::error_code ignored;
        m_Socket.close(ignored);
        throw;
    }
}

NativeUdpSocket::~NativeUdpSocket()
{
    boost::system::error_code ignored;
    m_Socket.close(ignored);
}

void NativeUdpSocket::Connect(const Endpoint& endpoint)
{
    boost::system::error_code error;
    if (!m_Socket.is_open())
    {
        m_Socket.open(
            endpoint.address().is_v4() ? boost::asio::ip::udp::v4() : boost::asio::ip::udp::v6(),
            error);
        klhelper::MarkCloseOnExec(m_Socket.native_handle(), error);
        ThrowIf(error, "connect");
    }
    m_Socket.connect(endpoint, error);
    ThrowIf(error, "connect");
}

void NativeUdpSocket::Shutdown(std::uint64_t connectionNumber)
{
    if (!m_Socket.is_open())
    {
        return;
    }
    boost::system::error_code error;
    m_Socket.close(error);
    if (error)
    {
        klhelper::Log(klhelper::LogFormat(L"NativeUdpSocket[%1%]::~Shutdown: m_Socket.close() "
                                          L"returned error: %2%") %
                          connectionNumber % klhelper::Utf8ToWString(error.message()),
                      klhelper::LogLevelWarning);
    }
}

void NativeUdpSocket::AsyncSend(IUdpCmdBuffer& buffer, IoHandler handler)
{
    m_Socket.async_send_to(SendParts(buffer), m_RemoteEndpoint, 0, std::move(handler));
}

void NativeUdpSocket::AsyncSendTo(IUdpCmdBuffer& buffer, const Endpoint& endpoint,
                                  IoHandler handler)
{
    m_Socket.async_send_to(SendParts(buffer), endpoint, 0, std::move(handler));
}

void NativeUdpSocket::AsyncReceive(IUdpCmdBuffer& buffer, IoHandler handler)
{
    m_Socket.async_receive_from(ReceiveParts(buffer), m_SenderEndpoint, 0, std::move(handler));
}

void NativeUdpSocket::AsyncReceiveFrom(IUdpCmdBuffer& buffer, Endpoint& sender, IoHandler handler)
{
    m_Socket.async_receive_from(ReceiveParts(buffer), sender, 0, std::move(handler));
}

IUdpSocket::Endpoint NativeUdpSocket::LocalEndpoint(boost::system::error_code& error) const
{
    const Endpoint local = m_Socket.local_endpoint(error);
    return error ? Endpoint() : local;
}

SocketOption::SocketOption(boost::asio::ip::udp::socket& socket, RestoreAction restore)
    : m_restore(std::move(restore)), m_socket(socket)
{
}

SocketOption::~SocketOption()
{
    if (m_restore)
    {
        RestoreAction restore = std::move(m_restore);
        m_restore = nullptr;
        restore(m_socket);
    }
}

std::shared_ptr<SocketOption> CreateSocketOption(IUdpSocket& socket, int optionKind)
{
    if (optionKind != 1)
    {
        return nullptr;
    }
    return std::make_shared<SocketOption>(socket.Socket(), nullptr);
}

}  // namespace klasiolib
