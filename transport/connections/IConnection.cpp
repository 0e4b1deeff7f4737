#include "transport/connections/IConnection.h"

#include <mutex>

#include <boost/asio/error.hpp>

#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/text/TextConversion.h"
#include "transport/base/AsioLibError.h"
#include "transport/carriers/Carrier.h"
#include "transport/connections/ConnectionManager.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{
namespace
{
CAsioStatistics::Gauge PortKindGauge(IConnection::PortKind kind)
{
    switch (kind)
    {
        case IConnection::Port80:
            return CAsioStatistics::ConnectionPort80;
        case IConnection::Port443:
            return CAsioStatistics::ConnectionPort443;
        case IConnection::Port843:
            return CAsioStatistics::ConnectionPort843;
        case IConnection::Port5937:
            return CAsioStatistics::ConnectionPort5937;
        case IConnection::Port5936:
            return CAsioStatistics::ConnectionPort5936;
        case IConnection::PortUdp:
            return CAsioStatistics::ConnectionPortUdp;
        case IConnection::Port5938:
        default:
            return CAsioStatistics::ConnectionPort5938;
    }
}

struct ProxyDialogSlot
{
    std::mutex mutex;
    IConnection::ShowProxyDialogCallback callback;
};

ProxyDialogSlot& ProxyDialog()
{
    static ProxyDialogSlot slot;
    return slot;
}
}  // namespace

IConnection::IConnection(PortKind portKind, PortIndex portIndex)
    : m_TimeoutTimer(m_Strand),
      m_ShutdownTimer(m_Strand),
      m_PortKind(portKind),
      m_PortIndex(portIndex),
      m_ConnectionID(ConnectionManager::NextConnectionID())
{
    IncrementGauge(CAsioStatistics::ConnectionCount);
    IncrementGauge(PortKindGauge(m_PortKind));
}

IConnection::~IConnection()
{
    DecrementGauge(CAsioStatistics::ConnectionCount);
    DecrementGauge(PortKindGauge(m_PortKind));
}

std::uint16_t IConnection::GetDefaultPort(int portIndex)
{
    switch (portIndex)
    {
        case PortIndexTcp:
            return 5938;
        case PortIndexHttp:
        case PortIndexHttpFast:
            return 80;
        case PortIndexFlashPolicy:
            return 843;
        case PortIndexPort443:
            return 443;
        case PortIndexRouterMaster:
            return 5937;
        case PortIndexRouterMasterSsl:
            return 5936;
        default:
            return 0;
    }
}

IConnection::PortIndex IConnection::GetPortIndex(std::uint16_t port)
{
    switch (port)
    {
        case 5938:
            return PortIndexTcp;
        case 80:
            return PortIndexHttp;
        case 843:
            return PortIndexFlashPolicy;
        case 443:
            return PortIndexPort443;
        case 5937:
            return PortIndexRouterMaster;
        case 5936:
            return PortIndexRouterMasterSsl;
        default:
            return PortIndexUnknown;
    }
}

std::wstring IConnection::PortIndexToString(int portIndex)
{
    static const wchar_t* const kNames[] = {L"Unknown",         L"Tcp",     L"Http",
                                            L"FlashPolicy",     L"Port443", L"RouterMaster",
                                            L"RouterMasterSsl", L"UDP",     L"HttpFast"};
    if (portIndex >= 0 && portIndex <= PortIndexHttpFast)
    {
        return kNames[portIndex];
    }
    return std::to_wstring(portIndex);
}

std::wstring IConnection::ConnectionProtocolToString(int protocol)
{
    static const wchar_t* const kNames[] = {L"Type_Unknown", L"Type_Tcp",     L"Type_Http",
                                            L"Type_Flash",   L"Type_HttpOut", L"Type_Ssl"};
    if (protocol >= 0 && protocol <= Type_Ssl)
    {
        return kNames[protocol];
    }
    return L"Type_?";
}

std::uint16_t IConnection::PortKindToPortNumber(int portKind)
{
    static const std::uint16_t kPorts[] = {80, 443, 843, 5938, 5937, 5936, 5938};
    if (portKind >= 0 && portKind <= PortUdp)
    {
        return kPorts[portKind];
    }
    return 0;
}

void IConnection::SetShowProxyDialogCallback(ShowProxyDialogCallback callback)
{
    std::lock_guard<std::mutex> lock(ProxyDialog().mutex);
    ProxyDialog().callback = std::move(callback);
}

IConnection::ShowProxyDialogCallback IConnection::GetShowProxyDialogCallback()
{
    std::lock_guard<std::mutex> lock(ProxyDialog().mutex);
    return ProxyDialog().callback;
}

std::wstring IConnection::LogPrefix(const wchar_t* className) const
{
    return std::wstring(className) + L"[" + std::to_wstring(m_ConnectionID) + L"]::";
}

std::string IConnection::GetHost() const
{
    return m_Host;
}

void IConnection::Connect(const std::string& host, std::uint16_t port,
                          std::optional<klhelper::ProxyOptions> proxy, ConnectHandler handler,
                          std::uint32_t connectTimeoutSeconds)
{
    auto self = shared_from_this();
    m_Strand.Post(
        [self, host, port, proxy, handler, connectTimeoutSeconds]
        {
            self->m_ConnectHandler = handler;
            self->m_Host = host;
            self->SetRemoteIP(klhelper::StringToIP(klhelper::Utf8ToWString(host)));
            self->m_RemotePort.store(port);
            self->StartConnect(proxy, connectTimeoutSeconds);
        });
}

void IConnection::HandleAccept()
{
    auto self = shared_from_this();
    m_Strand.Post([self] { self->HandleAcceptInternal(); });
}

void IConnection::setRemoteSession(std::shared_ptr<Carrier> carrier)
{
    auto self = shared_from_this();
    m_Strand.Post([self, carrier] { self->setRemoteSessionInternal(carrier); });
}

std::shared_ptr<RemoteSession> IConnection::GetRemoteSession() const
{
    return std::atomic_load(&m_RemoteSession);
}

std::shared_ptr<Carrier> IConnection::GetCarrier() const
{
    return std::atomic_load(&m_ParentCarrier);
}

void IConnection::SetRemoteIP(std::uint32_t address)
{
    m_RemoteIP.store(address);
    if (const auto carrier = GetCarrier())
    {
        carrier->SetRemoteIP(address);
    }
}

void IConnection::SendData(std::shared_ptr<ICmdBuffer> buffer,
                           std::vector<CompletionHandler> handlers)
{
    auto self = shared_from_this();
    m_Strand.Post([self, buffer, handlers]() mutable
                  { self->SendDataAsio(std::move(buffer), std::move(handlers)); });
}

void IConnection::SendDataList(std::vector<std::shared_ptr<ICmdBuffer>> buffers,
                               CompletionHandler handler)
{
    if (buffers.empty())
    {
        return;
    }
    auto self = shared_from_this();
    m_Strand.Post(
        [self, buffers, handler]
        {
            for (std::size_t i = 0; i < buffers.size(); ++i)
            {
                std::vector<CompletionHandler> handlers;
                if (i + 1 == buffers.size())
                {
                    handlers.push_back(handler);
                }
                self->SendDataAsio(buffers[i], std::move(handlers));
            }
        });
}

void IConnection::AddBytesSent(std::uint64_t count)
{
    CountEvent(CAsioStatistics::TransferRateO, count);
}

void IConnection::StartRead()
{
    auto self = shared_from_this();
    m_Strand.Post([self] { self->StartReadInternal(); });
}

void IConnection::Stop()
{
    auto self = shared_from_this();
    m_Strand.Post([self] { self->StopInternal(); });
}

void IConnection::Close(bool afterQueuedData)
{
    auto self = shared_from_this();
    m_Strand.Post([self, afterQueuedData] { self->CloseInternal(afterQueuedData); });
}

void IConnection::setRemoteSessionInternal(const std::shared_ptr<Carrier>& carrier)
{
    if (carrier && m_Closing)
    {
        klhelper::Log(klhelper::LogFormat(L"IConnection[%1%]::setRemoteSessionInternal(): "
                                          L"Connection is already closing, RemoteSession %2%") %
                          m_ConnectionID % carrier->GetLogID(),
                      klhelper::LogLevelWarning);
        carrier->EndCarrier(true, nullptr);
        return;
    }
    if (!CheckCarrierType(carrier))
    {
        return;
    }
    std::shared_ptr<RemoteSession> session = carrier ? carrier->GetRemoteSession() : nullptr;
    std::atomic_store(&m_ParentCarrier, carrier);
    std::atomic_store(&m_RemoteSession, session);
}

void IConnection::SendDataAsio(std::shared_ptr<ICmdBuffer> buffer,
                               std::vector<CompletionHandler> handlers)
{
    if (!m_Stopping && !m_Closing)
    {
        QueueData(SendEntry{std::move(buffer), std::move(handlers)});
        if (m_Sending)
        {
            return;
        }
        m_Sending = true;
        if (IsSendQueueEmpty())
        {
            PostWriteDone();
        }
        else
        {
            WriteQueued();
        }
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"IConnection[%1%]::SendDataAsio(): Connection is already "
                                      L"%2%. Discarding %3% Bytes") %
                      m_ConnectionID % (m_Closing ? L"closing" : L"stopping") %
                      (buffer ? buffer->Size() : 0),
                  klhelper::LogLevelVerbose);
    const auto code =
        error::make_error_code(m_Closing ? error::connection_closing : error::connection_stopping);
    PostCompletions(handlers, code);
}

void IConnection::HandleRead(const boost::system::error_code& error, std::size_t count,
                             const std::shared_ptr<ICmdBuffer>& buffer, bool committed)
{
    m_Reading = false;
    if (error)
    {
        HandleReadError(error);
        return;
    }
    CountEvent(CAsioStatistics::TransferRateI, count);
    if (!committed)
    {
        buffer->Commit(count);
    }
    if (m_Closing)
    {
        klhelper::Log(klhelper::LogFormat(L"IConnection[%1%]::HandleRead(): Connection is already "
                                          L"closing. Discarding %2% Bytes") %
                          m_ConnectionID % count,
                      klhelper::LogLevelWarning);
        return;
    }
    HandleReadInternal(buffer);
}

void IConnection::ReportConnectResult(ConnectResult result)
{
    if (!m_ConnectHandler)
    {
        return;
    }
    ConnectHandler handler = std::move(m_ConnectHandler);
    m_ConnectHandler = nullptr;
    handler(result);
    if (result == ConnectResult::Failed)
    {
        Close(false);
    }
}

void IConnection::HandleConnectTimeout(const boost::system::error_code& error)
{
    // A time-out that was already due when the connection closed comes here
    // with success; it has nothing left to do.
    if (error == boost::asio::error::operation_aborted || m_Closing)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"IConnection[%1%]::HandleConnectTimeout(). Connect timed "
                                      L"out to %2%:%3%") %
                      m_ConnectionID % m_Host % m_RemotePort.load(),
                  klhelper::LogLevelInfo);
    ReportConnectResult(ConnectResult::Failed);
}

void IConnection::StopInternal()
{
    if (m_Closing)
    {
        klhelper::Log(klhelper::LogFormat(L"IConnection[%1%]::StopInternal(): Connection is "
                                          L"already closing") %
                          m_ConnectionID,
                      klhelper::LogLevelVerbose);
        return;
    }
    OnStop();
    if (IsSendQueueEmpty())
    {
        m_Stopping = true;
        if (ShutdownHelper())
        {
            auto self = shared_from_this();
            m_ShutdownTimer.Start(kShutdownLimit, [self](const boost::system::error_code& e)
                                  { self->HandleShutdownTimer(e); });
            StartRead();
        }
        else if (!m_Closing)
        {
            Close(false);
        }
        return;
    }
    if (m_Stopping)
    {
        return;
    }
    m_Stopping = true;
    std::weak_ptr<IConnection> weak = shared_from_this();
    SendEntry marker;
    marker.handlers.push_back(
        [weak](const boost::system::error_code&)
        {
            if (const auto self = weak.lock())
            {
                self->Stop();
            }
        });
    QueueData(std::move(marker));
}

void IConnection::HandleShutdownTimer(const boost::system::error_code& error)
{
    if (error)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"IConnection[%1%]::HandleShutdownTimer(): Shutdown of "
                                      L"connection took longer than %2% seconds. Closing "
                                      L"Connection. (ConnectionType %3%)") %
                      m_ConnectionID % kShutdownLimit.count() %
                      ConnectionProtocolToString(GetConnectionProtocol()),
                  klhelper::LogLevelInfo);
    CloseInternal(false);
}

void IConnection::CloseInternal(bool afterQueuedData)
{
    if (m_Closing)
    {
        return;
    }
    if (afterQueuedData && !IsSendQueueEmpty())
    {
        std::weak_ptr<IConnection> weak = shared_from_this();
        SendEntry marker;
        marker.handlers.push_back(
            [weak](const boost::system::error_code&)
            {
                if (const auto self = weak.lock())
                {
                    self->Close(false);
                }
            });
        QueueData(std::move(marker));
        return;
    }
    m_Closing = true;
    if (!IsSendQueueEmpty())
    {
        ClearSendQueueWithError(error::make_error_code(error::connection_closing));
    }
    CloseSocketHelper();
    m_TimeoutTimer.Cancel();
    m_ShutdownTimer.Cancel();
    CancelTimers();
    if (const auto carrier = GetCarrier())
    {
        carrier->RemoveConnection(shared_from_this());
        setRemoteSessionInternal(nullptr);
    }
    ConnectionManager::RemoveConnection(shared_from_this());
    OnClosed();
}

void IConnection::SetIPsAndPorts(std::uint16_t localPort, std::uint32_t remoteAddress,
                                 std::uint16_t remotePort)
{
    m_LocalPort.store(localPort);
    SetRemoteIP(remoteAddress);
    m_RemotePort.store(remotePort);
}

}  // namespace klasiolib
