#include "transport/connections/CTcpConnectionBase.h"

#include <sys/socket.h>

#include <cerrno>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include "core/io/CIOService.h"
#include "core/io/CloseOnExec.h"
#include "core/io/IOStrandNative.h"
#include "core/io/TcpSocketHolder.h"
#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/net/UnknownHostNames.h"
#include "core/text/TextConversion.h"
#include "transport/connections/InteractiveTcpOptions.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{
namespace
{
boost::asio::io_context& SocketService()
{
    return *klhelper::CIOService::Instance();
}

std::wstring SocketErrorText(const boost::system::error_code& error)
{
    return klhelper::Utf8ToWString(error.message());
}
}  // namespace

struct CTcpConnectionBase::Resolved
{
    explicit Resolved(boost::asio::io_context& service) : resolver(service) {}

    boost::asio::ip::tcp::resolver resolver;
    std::vector<boost::asio::ip::tcp::endpoint> endpoints;
};

CTcpConnectionBase::CTcpConnectionBase(PortKind portKind, PortIndex portIndex)
    : IConnection(portKind, portIndex),
      m_ReceiveBuffer(std::make_shared<CmdBufferImpl>(kDefaultReadSize)),
      m_Socket(std::make_unique<klhelper::TcpSocketHolder>(SocketService()))
{
}

CTcpConnectionBase::~CTcpConnectionBase()
{
    CloseSocketHelper();
}

std::size_t CTcpConnectionBase::GetSendQueueCount() const
{
    return m_SendQueueCount.load();
}

std::uint64_t CTcpConnectionBase::GetSendQueueBytes() const
{
    return m_SendQueueBytes;
}

bool CTcpConnectionBase::IsSocketOpen() const
{
    return m_Socket->socket.is_open();
}

bool CTcpConnectionBase::IsSendQueueEmpty() const
{
    return m_SendQueue.empty();
}

void CTcpConnectionBase::QueueData(SendEntry entry)
{
    m_SendQueueBytes += entry.buffer ? entry.buffer->Size() : 0;
    m_SendQueue.push_back(std::move(entry));
    m_SendQueueCount.store(m_SendQueue.size());
}

void CTcpConnectionBase::StartConnect(const std::optional<klhelper::ProxyOptions>& /*proxy*/,
                                      std::uint32_t connectTimeoutSeconds)
{
    auto results = std::make_shared<Resolved>(SocketService());
    auto self = std::static_pointer_cast<CTcpConnectionBase>(shared_from_this());
    const std::uint32_t timeout = connectTimeoutSeconds;
    // A name is looked up only where this machine has an address of its
    // family; a numeric address needs no lookup, and must be reachable on a
    // machine with nothing but loopback (the address check would refuse
    // 127.0.0.1 there).
    boost::system::error_code notNumeric;
    boost::asio::ip::make_address_v4(m_Host, notNumeric);
    const auto flags = notNumeric ? boost::asio::ip::resolver_base::address_configured
                                  : boost::asio::ip::resolver_base::numeric_host;
    if (notNumeric && klhelper::UnknownHostNames::IsRemembered(m_Host))
    {
        boost::asio::post(m_Strand.GetNative().strand, [self, results]
                          { self->HandleResolve(boost::asio::error::host_not_found, results); });
        return;
    }
    results->resolver.async_resolve(
        boost::asio::ip::tcp::v4(), m_Host, std::to_string(m_RemotePort.load()), flags,
        boost::asio::bind_executor(
            m_Strand.GetNative().strand,
            [self, results, timeout](const boost::system::error_code& error,
                                     boost::asio::ip::tcp::resolver::results_type found)
            {
                for (const auto& entry : found)
                {
                    results->endpoints.push_back(entry.endpoint());
                }
                if (error == boost::asio::error::host_not_found ||
                    error == boost::asio::error::host_not_found_try_again)
                {
                    klhelper::UnknownHostNames::Remember(self->m_Host);
                }
                if (!error && !results->endpoints.empty())
                {
                    self->m_TimeoutTimer.Start(std::chrono::seconds(timeout),
                                               [self](const boost::system::error_code& e)
                                               { self->HandleConnectTimeout(e); });
                }
                self->HandleResolve(error, results);
            }));
}

void CTcpConnectionBase::HandleResolve(const boost::system::error_code& error,
                                       const std::shared_ptr<Resolved>& results)
{
    if (error || results->endpoints.empty())
    {
        klhelper::Log(klhelper::LogFormat(L"CTcpConnectionBase[%1%]::HandleResolve(): Resolve "
                                          L"failed, %2%, Error: %3%") %
                          GetConnectionID() % m_Host % SocketErrorText(error),
                      klhelper::LogLevelCritical);
        ReportConnectResult(ConnectResult::Failed);
        return;
    }
    ConnectEndpoint(results, 0);
}

void CTcpConnectionBase::ConnectEndpoint(const std::shared_ptr<Resolved>& results,
                                         std::size_t position)
{
    auto self = std::static_pointer_cast<CTcpConnectionBase>(shared_from_this());
    try
    {
        boost::system::error_code ignored;
        m_Socket->socket.close(ignored);
        // Opened here rather than by async_connect, to be marked
        // close-on-exec first; a failed open goes the way of a failed
        // connect, to the next endpoint.
        boost::system::error_code opened;
        m_Socket->socket.open(results->endpoints[position].protocol(), opened);
        klhelper::MarkCloseOnExec(m_Socket->socket.native_handle(), opened);
        if (opened)
        {
            m_Socket->socket.close(ignored);
            boost::asio::post(m_Strand.GetNative().strand, [self, results, position, opened]
                              { self->HandleConnect(opened, results, position + 1); });
            return;
        }
        m_Socket->socket.async_connect(
            results->endpoints[position],
            boost::asio::bind_executor(m_Strand.GetNative().strand,
                                       [self, results, position](const boost::system::error_code& e)
                                       { self->HandleConnect(e, results, position + 1); }));
    }
    catch (const boost::system::system_error& exception)
    {
        m_TimeoutTimer.Cancel();
        klhelper::Log(
            klhelper::LogFormat(L"CTcpConnectionBase[%1%]::ConnectEndpoint(): Caught "
                                L"exception on async_connect. ErrorCode: %2%, What: %3%") %
                GetConnectionID() % exception.code().value() % exception.what(),
            klhelper::LogLevelCritical);
        ReportConnectResult(ConnectResult::Failed);
    }
}

void CTcpConnectionBase::HandleConnect(const boost::system::error_code& error,
                                       const std::shared_ptr<Resolved>& results, std::size_t next)
{
    if (m_Closing)
    {
        return;
    }
    if (error)
    {
        if (next < results->endpoints.size())
        {
            ConnectEndpoint(results, next);
            return;
        }
        m_TimeoutTimer.Cancel();
        klhelper::Log(klhelper::LogFormat(L"CTcpConnectionBase[%1%]::HandleConnect(): Connect "
                                          L"failed to dest-ip %2%:%3% with error %4% %5%") %
                          GetConnectionID() % m_Host % m_RemotePort.load() % error.value() %
                          SocketErrorText(error),
                      klhelper::LogLevelInfo);
        ReportConnectResult(ConnectResult::Failed);
        return;
    }
    if (!GetRemoteSession())
    {
        klhelper::Log(klhelper::LogFormat(L"CTcpConnectionBase[%1%]::HandleConnect(): "
                                          L"remoteSession is NULL") %
                          GetConnectionID(),
                      klhelper::LogLevelCritical);
        return;
    }
    m_TimeoutTimer.Cancel();
    // Accepted connections do the same (CAcceptServer).
    ApplyInteractiveTcpOptions(m_Socket->socket.native_handle(), GetConnectionID());
    ReadEndpoints();
    klhelper::Log(klhelper::LogFormat(L"CTcpConnectionBase[%1%]::HandleConnect(): Connect to "
                                      L"%2%:%3%, IP: %4% was successful.") %
                      GetConnectionID() % m_Host % m_RemotePort.load() %
                      klhelper::IPToString(GetRemoteIP()),
                  klhelper::LogLevelVerbose);
    OnConnected();
}

void CTcpConnectionBase::OnConnected()
{
    ReportConnectResult(ConnectResult::Connected);
}

void CTcpConnectionBase::ReadEndpoints()
{
    boost::system::error_code error;
    const auto local = m_Socket->socket.local_endpoint(error);
    std::uint16_t localPort = 0;
    if (error)
    {
        klhelper::Log(klhelper::LogFormat(L"IConnection[%1%]::SetIPsAndPorts(): local_endpoint() "
                                          L"failed: %2%") %
                          GetConnectionID() % SocketErrorText(error),
                      klhelper::LogLevelError);
    }
    else
    {
        localPort = local.port();
    }
    const auto remote = m_Socket->socket.remote_endpoint(error);
    if (error || !remote.address().is_v4())
    {
        klhelper::Log(klhelper::LogFormat(L"IConnection[%1%]::SetIPsAndPorts(): remote_endpoint() "
                                          L"failed: %2%") %
                          GetConnectionID() % SocketErrorText(error),
                      klhelper::LogLevelError);
        m_LocalPort.store(localPort);
        return;
    }
    SetIPsAndPorts(localPort, remote.address().to_v4().to_uint(), remote.port());
}

void CTcpConnectionBase::HandleAcceptInternal()
{
    if (m_Closing)
    {
        klhelper::Log(klhelper::LogFormat(L"CTcpConnectionBase[%1%]::HandleAcceptInternal(): "
                                          L"Connnection is already closing") %
                          GetConnectionID(),
                      klhelper::LogLevelError);
        return;
    }
    ReadEndpoints();
    StartRead();
}

void CTcpConnectionBase::StartReadInternal()
{
    if (m_Reading || m_Closing)
    {
        return;
    }
    m_Reading = true;
    const std::uint32_t size = GetReadSize();
    AsyncRead(m_ReceiveBuffer->Prepare(size), size);
    ResetTimeout();
}

void CTcpConnectionBase::AsyncRead(std::uint8_t* place, std::size_t size)
{
    auto self = std::static_pointer_cast<CTcpConnectionBase>(shared_from_this());
    if (m_ReadOnError)
    {
        const boost::system::error_code error = m_ReadOnError;
        m_ReadOnError.clear();
        boost::asio::post(m_Strand.GetNative().strand,
                          [self, error] { self->HandleRead(error, 0, self->m_ReceiveBuffer); });
        return;
    }
    m_Socket->socket.async_read_some(
        boost::asio::buffer(place, size),
        boost::asio::bind_executor(
            m_Strand.GetNative().strand,
            [self, size](const boost::system::error_code& error, std::size_t count)
            {
                if (error || count < size)
                {
                    self->HandleRead(error, count, self->m_ReceiveBuffer);
                    return;
                }
                self->m_ReceiveBuffer->Commit(count);
                const std::size_t more = self->ReadOn(size);
                self->HandleRead(error, count + more, self->m_ReceiveBuffer, true);
            }));
}

std::size_t CTcpConnectionBase::ReadOn(std::size_t size)
{
    // Room for this many reads more at most: the block stays below the size
    // that the allocator maps page by page.
    constexpr std::size_t kMoreReads = 12;
    const std::size_t room = size * kMoreReads;
    const int socket = m_Socket->socket.native_handle();
    std::size_t total = 0;
    while (total < room)
    {
        const std::size_t wanted = room - total;
        const ssize_t got = ::recv(socket, m_ReceiveBuffer->Prepare(wanted), wanted, MSG_DONTWAIT);
        if (got < 0)
        {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            {
                m_ReadOnError =
                    boost::system::error_code(errno, boost::asio::error::get_system_category());
            }
            break;
        }
        // At the end of the stream the next read reports it.
        if (got == 0)
        {
            break;
        }
        m_ReceiveBuffer->Commit(static_cast<std::size_t>(got));
        total += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < wanted)
        {
            break;
        }
    }
    return total;
}

void CTcpConnectionBase::HandleReadError(const boost::system::error_code& error)
{
    if (error == boost::asio::error::eof)
    {
        Close(true);
        return;
    }
    const auto session = GetRemoteSession();
    klhelper::Log(klhelper::LogFormat(L"CTcpConnectionBase[%1%]::HandleReadError(): Error "
                                      L"occured.  ClientID: %2% IP: %3% Category: %4%, Error: %5% "
                                      L"(%6%)") %
                      GetConnectionID() % (session ? session->GetClientID() : 0) %
                      klhelper::IPToString(GetRemoteIP()) % error.category().name() %
                      error.value() % SocketErrorText(error),
                  klhelper::LogLevelError);
    Close(false);
}

void CTcpConnectionBase::WriteQueued()
{
    std::vector<boost::asio::const_buffer> sequence;
    for (const SendEntry& entry : m_SendQueue)
    {
        if (!entry.buffer)
        {
            break;
        }
        sequence.emplace_back(entry.buffer->Data(), entry.buffer->Size());
    }
    auto self = std::static_pointer_cast<CTcpConnectionBase>(shared_from_this());
    m_Socket->socket.async_write_some(
        sequence,
        boost::asio::bind_executor(m_Strand.GetNative().strand,
                                   [self](const boost::system::error_code& error, std::size_t bytes)
                                   { self->HandleWrite(error, bytes); }));
}

void CTcpConnectionBase::PostWriteDone()
{
    auto self = std::static_pointer_cast<CTcpConnectionBase>(shared_from_this());
    boost::asio::post(m_Strand.GetNative().strand,
                      [self] { self->HandleWrite(boost::system::error_code(), 0); });
}

void CTcpConnectionBase::HandleWrite(const boost::system::error_code& error, std::size_t bytes)
{
    if (m_SendQueue.empty())
    {
        klhelper::Log(klhelper::LogFormat(L"CTcpConnectionBase[%1%]::HandleWrite(): SendQueue is "
                                          L"empty, Closing: %2%") %
                          GetConnectionID() % m_Closing,
                      m_Closing ? klhelper::LogLevelVerbose : klhelper::LogLevelCritical);
        m_Sending = false;
        return;
    }
    bool carrierBound = false;
    if (error)
    {
        klhelper::Log(klhelper::LogFormat(L"IConnection[%1%]::HandleWrite(): Send failed with "
                                          L"Error: %2% %3%, bytes_transferred=%4%") %
                          GetConnectionID() % error.value() % SocketErrorText(error) % bytes,
                      klhelper::LogLevelInfo);
        ClearSendQueueWithError(error);
        Close(false);
    }
    else
    {
        if (bytes != 0)
        {
            carrierBound = GetCarrier() != nullptr;
        }
        AddBytesSent(bytes);
        std::size_t remaining = bytes;
        do
        {
            SendEntry& front = m_SendQueue.front();
            const std::size_t size = front.buffer ? front.buffer->Size() : 0;
            if (size > remaining)
            {
                front.buffer->Consume(remaining);
                m_SendQueueBytes -= remaining;
                break;
            }
            SendEntry done = std::move(front);
            m_SendQueue.pop_front();
            m_SendQueueCount.store(m_SendQueue.size());
            remaining -= size;
            m_SendQueueBytes -= size;
            for (CompletionHandler& handler : done.handlers)
            {
                if (handler)
                {
                    handler(boost::system::error_code());
                }
            }
        } while (remaining > 0 && !m_SendQueue.empty());
    }
    if (m_SendQueue.empty())
    {
        m_Sending = false;
    }
    else
    {
        WriteQueued();
    }
    if (!error && bytes != 0 && carrierBound && ResetsTimeoutOnWrite())
    {
        ResetTimeout();
    }
}

void CTcpConnectionBase::ClearSendQueueWithError(const boost::system::error_code& error)
{
    if (!m_SendQueue.empty())
    {
        klhelper::Log(klhelper::LogFormat(L"CTcpConnectionBase[%1%]::ClearSendQueueWithError(): "
                                          L"SendQueue is not empty. Throwing away %2% commands") %
                          GetConnectionID() % m_SendQueue.size(),
                      klhelper::LogLevelWarning);
    }
    std::deque<SendEntry> dropped;
    dropped.swap(m_SendQueue);
    m_SendQueueCount.store(0);
    m_SendQueueBytes = 0;
    for (SendEntry& entry : dropped)
    {
        for (CompletionHandler& handler : entry.handlers)
        {
            if (handler)
            {
                handler(error);
            }
        }
    }
}

bool CTcpConnectionBase::ShutdownHelper()
{
    if (!m_Socket->socket.is_open())
    {
        return false;
    }
    boost::system::error_code error;
    m_Socket->socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, error);
    if (!error)
    {
        return true;
    }
    klhelper::Log(klhelper::LogFormat(L"CTcpConnectionBase[%1%]::ShutdownHelper(): shutdown "
                                      L"returned error. ErrorCode=%2% ErrorText: %3%") %
                      GetConnectionID() % error.value() % SocketErrorText(error),
                  klhelper::LogLevelError);
    return false;
}

void CTcpConnectionBase::CloseSocketHelper()
{
    if (!m_Socket->socket.is_open())
    {
        return;
    }
    boost::system::error_code error;
    m_Socket->socket.close(error);
    if (error)
    {
        klhelper::Log(klhelper::LogFormat(L"CTcpConnectionBase[%1%]::CloseSocketHelper(): "
                                          L"m_Socket.close() returned error: %2%") %
                          GetConnectionID() % SocketErrorText(error),
                      klhelper::LogLevelWarning);
    }
}

}  // namespace klasiolib
