#include "transport/connections/CAcceptServer.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <mutex>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/system/system_error.hpp>

#include "core/errors/CException.h"
#include "core/io/AcceptErrors.h"
#include "core/io/CIOService.h"
#include "core/io/CloseOnExec.h"
#include "core/io/IOStrandNative.h"
#include "core/io/TcpSocketHolder.h"
#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/text/TextConversion.h"
#include "core/threads/RecurringTimer.h"
#include "settings/classes/AsioSettings.h"
#include "transport/base/TransportClock.h"
#include "transport/base/TransportSettings.h"
#include "transport/base/TransportTimer.h"
#include "transport/carriers/Carrier.h"
#include "transport/connections/CTcpConnectionBase.h"
#include "transport/connections/InteractiveTcpOptions.h"
#include "transport/sessions/RemoteSessionManager.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{
namespace
{
constexpr std::chrono::seconds kOverloadPause{1};
// A listener that cannot open again after the pause tries again, each time
// waiting twice as long, up to this.
constexpr std::chrono::seconds kMaxReopenPause{60};
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};
constexpr std::chrono::microseconds kCleanupInterval{5000000};
constexpr std::uint16_t kSslPort = 5936;

}  // namespace

namespace detail
{
struct AcceptPortRow
{
    IConnection::PortIndex portIndex;
    const wchar_t* maxConnectionsKey;  // none for kinds without a cap
    CAsioStatistics::Gauge openGauge;
};

}  // namespace detail

namespace
{
using detail::AcceptPortRow;

AcceptPortRow RowOf(IConnection::PortIndex portIndex)
{
    switch (portIndex)
    {
        case IConnection::PortIndexHttp:
            return {portIndex, L"MaxConnectionsHttp", CAsioStatistics::ConnectionPort80};
        case IConnection::PortIndexPort443:
            return {portIndex, L"MaxConnections443", CAsioStatistics::ConnectionPort443};
        case IConnection::PortIndexFlashPolicy:
            return {portIndex, L"MaxConnectionsFlash", CAsioStatistics::ConnectionPort843};
        case IConnection::PortIndexRouterMaster:
            return {portIndex, L"MaxConnectionsRouterMaster", CAsioStatistics::ConnectionPort5937};
        case IConnection::PortIndexTcp:
            return {portIndex, L"MaxConnectionsTcp", CAsioStatistics::ConnectionPort5938};
        default:
            return {portIndex, nullptr, CAsioStatistics::ConnectionPort5938};
    }
}

struct ServerRegistry
{
    std::mutex mutex;
    std::list<std::shared_ptr<CAcceptServer>> servers;
    // Set by EndAcceptingForGood(): no server is made or registered after.
    bool ended = false;
};

ServerRegistry& GetServerRegistry()
{
    static ServerRegistry registry;
    return registry;
}

constexpr const char* kAcceptingEnded = "Accept server could not be started: the program is ending";

bool AcceptingEnded()
{
    ServerRegistry& registry = GetServerRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.ended;
}

std::wstring Text(const boost::system::error_code& error)
{
    return klhelper::Utf8ToWString(error.message());
}
}  // namespace

struct CAcceptServer::Impl
{
    struct ConnectRecord
    {
        std::uint64_t expiryMs;
        std::uint32_t count;
    };

    Impl(const std::string& address, std::uint16_t listenPort, IConnection::PortIndex index,
         const IncomingSessionFactories& sessionFactories)
        : port(listenPort),
          listenAddress(address),
          portIndex(index),
          row(RowOf(index)),
          acceptor(*klhelper::CIOService::Instance()),
          reopenTimer(strand),
          retryTimer(strand),
          factories(sessionFactories)
    {
    }

    std::uint16_t port;
    const std::string listenAddress;
    const IConnection::PortIndex portIndex;
    const AcceptPortRow row;
    klhelper::IOStrand strand;
    boost::asio::ip::tcp::acceptor acceptor;
    std::shared_ptr<IConnection> pending;
    boost::asio::ip::tcp::endpoint peer;
    TransportTimer reopenTimer;
    TransportTimer retryTimer;
    std::chrono::seconds reopenPause{kOverloadPause};
    std::mutex recordMutex;
    std::map<std::uint32_t, ConnectRecord> records;
    std::multimap<std::uint64_t, std::uint32_t> recordsByExpiry;
    std::shared_ptr<klhelper::RecurringTimer> cleanupTimer;
    // Written by the settings observers on the strand, read there.
    std::int32_t maxConnections = 0;
    bool disableNagle = true;
    std::int32_t connectWindowSeconds = 300;
    std::uint32_t connectLimit = 1000;
    const IncomingSessionFactories factories;
    std::vector<boost::signals2::scoped_connection> observers;
    bool stopped = false;
    // Set by Stop() at once, on the caller's thread, before the strand gets
    // to the stop: an accept that completes in between starts no further
    // connection.
    std::atomic<bool> stopRequested{false};
    // Whether an accept into the pending connection is outstanding (its
    // completion then lets go of the connection).
    bool accepting = false;
};

std::shared_ptr<CAcceptServer> CAcceptServer::CreateAcceptServer(
    const std::string& listenAddress, std::uint16_t port, const IncomingSessionFactories& factories)
{
    if (port == kSslPort)
    {
        throw klhelper::CException("SSL deactivated");
    }
    return CreateAcceptServer(listenAddress, port, IConnection::GetPortIndex(port), factories);
}

std::shared_ptr<CAcceptServer> CAcceptServer::CreateAcceptServer(
    const std::string& listenAddress, std::uint16_t port, IConnection::PortIndex portIndex,
    const IncomingSessionFactories& factories)
{
    if (listenAddress.empty())
    {
        klhelper::Log(L"ListenIP not specified", klhelper::LogLevelCritical);
        throw klhelper::CException("ListenIP not specified");
    }
    if (portIndex == IConnection::PortIndexRouterMasterSsl)
    {
        throw klhelper::CException("SSL deactivated");
    }
    if (!GetTransportSettings())
    {
        throw klhelper::CException("Accept server could not be started: no transport settings");
    }
    // Checked before the server takes a socket of the I/O service, which may
    // be gone by now, and again when it joins the registry.
    if (AcceptingEnded())
    {
        throw klhelper::CException(kAcceptingEnded);
    }
    try
    {
        std::shared_ptr<CAcceptServer> server(
            new CAcceptServer(listenAddress, port, portIndex, factories));
        server->ObserveSettings();
        {
            ServerRegistry& registry = GetServerRegistry();
            std::lock_guard<std::mutex> lock(registry.mutex);
            if (registry.ended)
            {
                throw klhelper::CException(kAcceptingEnded);
            }
            registry.servers.push_back(server);
        }
        try
        {
            server->StartListening();
        }
        catch (...)
        {
            // One that cannot listen (its port is taken) leaves the registry
            // with its error: kept there, it would outlive the I/O service
            // its timers belong to and be destroyed after it at exit.
            ServerRegistry& registry = GetServerRegistry();
            std::lock_guard<std::mutex> lock(registry.mutex);
            registry.servers.remove(server);
            throw;
        }
        std::weak_ptr<CAcceptServer> weak = server;
        server->m_impl->cleanupTimer = klhelper::RecurringTimer::Create(
            [weak]
            {
                if (const auto self = weak.lock())
                {
                    self->m_impl->strand.Post(
                        [weak]
                        {
                            if (const auto strong = weak.lock())
                            {
                                strong->RemoveExpiredConnectRecords();
                            }
                        });
                }
            },
            boost::posix_time::microseconds(kCleanupInterval.count()), true);
        return server;
    }
    catch (const boost::system::system_error& error)
    {
        klhelper::Log(klhelper::LogFormat(L"CAcceptServer::CreateAcceptServer(). Caught "
                                          L"boost::system::system_error exception: %1%") %
                          error.what(),
                      klhelper::LogLevelCritical);
        throw klhelper::CException(std::string("Accept server could not be started: ") +
                                   error.what());
    }
}

CAcceptServer::CAcceptServer(const std::string& listenAddress, std::uint16_t port,
                             IConnection::PortIndex portIndex,
                             const IncomingSessionFactories& factories)
    : m_impl(std::make_unique<Impl>(listenAddress, port, portIndex, factories))
{
}

CAcceptServer::~CAcceptServer()
{
    if (m_impl->cleanupTimer)
    {
        m_impl->cleanupTimer->Stop();
    }
    boost::system::error_code ignored;
    m_impl->acceptor.close(ignored);
}

std::wstring CAcceptServer::LogPrefix() const
{
    return L"CAcceptServer[" + klhelper::Utf8ToWString(m_impl->listenAddress) + L":" +
           std::to_wstring(m_impl->port) + L"]::HandleAccept(): ";
}

void CAcceptServer::ObserveSettings()
{
    const auto settings = GetTransportSettings();
    std::weak_ptr<CAcceptServer> weak = shared_from_this();
    // Observers run in the thread that changed the setting: they read the
    // new value there and hand it to the strand, where the checks read it.
    const auto observeInt = [&](const std::wstring& key, std::function<void(Impl&, int)> apply)
    {
        m_impl->observers.emplace_back(
            settings->ConnectIntChanged(key,
                                        [weak, apply, key](const std::wstring&, int)
                                        {
                                            const auto self = weak.lock();
                                            const auto current = GetTransportSettings();
                                            if (!self || !current)
                                            {
                                                return;
                                            }
                                            const int value = current->GetInt(key);
                                            self->m_impl->strand.Post(
                                                [weak, apply, value]
                                                {
                                                    if (const auto strong = weak.lock())
                                                    {
                                                        apply(*strong->m_impl, value);
                                                    }
                                                });
                                        }));
        apply(*m_impl, settings->GetInt(key));
    };
    if (m_impl->row.maxConnectionsKey)
    {
        observeInt(m_impl->row.maxConnectionsKey,
                   [](Impl& impl, int value) { impl.maxConnections = value; });
    }
    m_impl->observers.emplace_back(
        settings->ConnectBoolChanged(L"DisableNagle",
                                     [weak](const std::wstring&, bool)
                                     {
                                         const auto self = weak.lock();
                                         const auto current = GetTransportSettings();
                                         if (!self || !current)
                                         {
                                             return;
                                         }
                                         const bool value = current->GetBool(L"DisableNagle");
                                         self->m_impl->strand.Post(
                                             [weak, value]
                                             {
                                                 if (const auto strong = weak.lock())
                                                 {
                                                     strong->m_impl->disableNagle = value;
                                                 }
                                             });
                                     }));
    m_impl->disableNagle = settings->GetBool(L"DisableNagle");
    observeInt(L"DoSPreventionTimeInterval",
               [](Impl& impl, int value) { impl.connectWindowSeconds = value; });
    observeInt(m_impl->portIndex == IConnection::PortIndexHttp ? L"DoSPreventionConnectLimitHttp"
                                                               : L"DoSPreventionConnectLimit",
               [](Impl& impl, int value)
               { impl.connectLimit = value < 0 ? 0 : static_cast<std::uint32_t>(value); });
}

void CAcceptServer::StartListening()
{
    using boost::asio::ip::tcp;
    boost::system::error_code error;
    tcp::resolver resolver(*klhelper::CIOService::Instance());
    const auto results = resolver.resolve(m_impl->listenAddress, std::to_string(m_impl->port),
                                          tcp::resolver::address_configured, error);
    if (error || results.empty())
    {
        throw boost::system::system_error(error, "resolve");
    }
    const tcp::endpoint endpoint = results.begin()->endpoint();
    boost::asio::ip::tcp::acceptor& acceptor = m_impl->acceptor;
    acceptor.open(endpoint.protocol(), error);
    klhelper::MarkCloseOnExec(acceptor.native_handle(), error);
    if (error)
    {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        throw boost::system::system_error(error, "open");
    }
    // Without it Linux refuses to bind the port again after the overload
    // pause while connections accepted on it are still open. It does not let
    // a second listener share the port.
    acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
    acceptor.bind(endpoint, error);
    if (!error)
    {
        acceptor.listen(kBacklog, error);
        if (error)
        {
            boost::system::error_code ignored;
            acceptor.close(ignored);
            throw boost::system::system_error(error, "listen");
        }
    }
    else
    {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        throw boost::system::system_error(error, "bind");
    }
    m_impl->port = acceptor.local_endpoint(error).port();
    auto self = shared_from_this();
    m_impl->strand.Dispatch([self] { self->StartAccept(); });
}

std::uint16_t CAcceptServer::GetPort() const
{
    return m_impl->port;
}

void CAcceptServer::StartAccept()
{
    if (m_impl->stopped || m_impl->stopRequested)
    {
        // No accept is outstanding when this runs: a connection kept for the
        // next one (after a time-out or a transient error) goes now.
        ClosePendingConnection();
        return;
    }
    if (!m_impl->acceptor.is_open())
    {
        return;
    }
    if (!m_impl->pending)
    {
        m_impl->pending = IConnection::CreateConnection(m_impl->portIndex, m_impl->factories);
        if (m_impl->stopRequested)
        {
            // Stopped while the session factories ran.
            ClosePendingConnection();
            return;
        }
    }
    const auto connection = std::dynamic_pointer_cast<CTcpConnectionBase>(m_impl->pending);
    if (!connection)
    {
        klhelper::Log(LogPrefix() + L"no connection of kind " +
                          IConnection::PortIndexToString(m_impl->portIndex) + L" can be accepted",
                      klhelper::LogLevelCritical);
        return;
    }
    auto self = shared_from_this();
    m_impl->accepting = true;
    m_impl->acceptor.async_accept(
        connection->GetSocket().socket, m_impl->peer,
        boost::asio::bind_executor(m_impl->strand.GetNative().strand,
                                   [self](const boost::system::error_code& error)
                                   { self->HandleAccept(error); }));
}

void CAcceptServer::HandleAccept(const boost::system::error_code& error)
{
    m_impl->accepting = false;
    if (error == boost::asio::error::timed_out)
    {
        klhelper::Log(LogPrefix() + L"ERROR_SEM_TIMEOUT occured. Continue accept",
                      klhelper::LogLevelWarning);
        StartAccept();
        return;
    }
    if (error == boost::asio::error::operation_aborted)
    {
        klhelper::Log(LogPrefix() + L"Accept canceled", klhelper::LogLevelInfo);
        ClosePendingConnection();
        return;
    }
    if (error && klhelper::IsTransientAcceptError(error))
    {
        klhelper::Log(LogPrefix() + L"Accept failed with Error: " + Text(error) +
                          L", accepting again shortly",
                      klhelper::LogLevelCritical);
        ScheduleAcceptRetry();
        return;
    }
    if (error)
    {
        klhelper::Log(LogPrefix() + L"Accept failed with Error: " + Text(error),
                      klhelper::LogLevelCritical);
        ClosePendingConnection();
        return;
    }
    if (m_impl->stopped || m_impl->stopRequested || !m_impl->pending)
    {
        // Stopped while the accepted socket was on its way here.
        ClosePendingConnection();
        return;
    }
    const auto accepted = std::dynamic_pointer_cast<CTcpConnectionBase>(m_impl->pending);
    boost::system::error_code marked;
    klhelper::MarkCloseOnExec(accepted->GetSocket().socket.native_handle(), marked);
    if (marked)
    {
        klhelper::Log(LogPrefix() + L"Accepted connection closed: " + Text(marked),
                      klhelper::LogLevelCritical);
        ClosePendingConnection();
        StartAccept();
        return;
    }
    CountEvent(CAsioStatistics::IncomingConnects, 1);
    if (!CheckOverloadAcceptConnection())
    {
        return;
    }
    const auto connection = std::dynamic_pointer_cast<CTcpConnectionBase>(m_impl->pending);
    ApplyInteractiveTcpOptions(connection->GetSocket().socket.native_handle(),
                               connection->GetConnectionID(), m_impl->disableNagle);
    m_impl->pending->HandleAccept();
    m_impl->pending.reset();
    StartAccept();
}

bool CAcceptServer::CheckOverloadAcceptConnection()
{
    const std::uint32_t address =
        m_impl->peer.address().is_v4() ? m_impl->peer.address().to_v4().to_uint() : 0;
    std::uint32_t count = 0;
    {
        std::lock_guard<std::mutex> lock(m_impl->recordMutex);
        auto found = m_impl->records.find(address);
        if (found == m_impl->records.end())
        {
            const std::uint64_t expiry =
                TransportClock::NowMilliseconds() +
                static_cast<std::uint64_t>(std::max(m_impl->connectWindowSeconds, 0)) * 1000;
            found = m_impl->records.emplace(address, Impl::ConnectRecord{expiry, 0}).first;
            m_impl->recordsByExpiry.emplace(expiry, address);
        }
        count = ++found->second.count;
    }
    // A limit of 0 switches the per-address limit off, as 0 does for the cap.
    const std::uint32_t limit = m_impl->connectLimit;
    if (limit != 0 && count >= limit)
    {
        if (count % limit == 0)
        {
            klhelper::Log(klhelper::LogFormat(L"CAcceptServer::CheckOverloadAcceptConnection(): "
                                              L"Reject connection to %1% because the ip made %2% "
                                              L"connects in last %3% seconds (port=%4%).") %
                              klhelper::IPToString(address) % count % m_impl->connectWindowSeconds %
                              m_impl->port,
                          klhelper::LogLevelCritical);
        }
        RejectPendingConnection();
        return false;
    }
    const std::int32_t maxConnections = m_impl->maxConnections;
    if (maxConnections <= 0 ||
        ReadGauge(m_impl->row.openGauge) < static_cast<std::uint64_t>(maxConnections))
    {
        return true;
    }
    klhelper::Log(L"CAcceptServer::HandleAccept(): Too many open connections, " +
                      IConnection::PortIndexToString(m_impl->portIndex),
                  klhelper::LogLevelCritical);
    if (m_impl->portIndex != IConnection::PortIndexHttp)
    {
        ClosePendingConnection();
        klhelper::Log(klhelper::LogFormat(L"Closing accept-socket for port %1% ") % m_impl->port,
                      klhelper::LogLevelCritical);
        boost::system::error_code closeError;
        m_impl->acceptor.close(closeError);
        klhelper::Log(klhelper::LogFormat(L"Accept-socket closed for %1% port (Error: %2%)") %
                          m_impl->port % closeError.value(),
                      klhelper::LogLevelCritical);
        m_impl->reopenPause = kOverloadPause;
        ScheduleReopen();
        return false;
    }
    if (RemoteSessionManager::IsSessionRunningForIP(address, 2))
    {
        klhelper::Log(klhelper::LogFormat(L"CAcceptServer::HandleAccept(): Accepted new "
                                          L"Http-Connection during overload from %1% because "
                                          L"session is already running.") %
                          klhelper::IPToString(address),
                      klhelper::LogLevelInfo);
        return true;
    }
    RejectPendingConnection();
    return false;
}

void CAcceptServer::RejectPendingConnection()
{
    ClosePendingConnection();
    StartAccept();
}

void CAcceptServer::ClosePendingConnection()
{
    if (!m_impl->pending)
    {
        return;
    }
    // The pending connection's session never heard a partner, so no partner
    // can come back to it: it ends with its connection instead of waiting
    // for a reconnect (which a session whose handler announced the end
    // exchange from the start would do).
    if (const auto carrier = m_impl->pending->GetCarrier())
    {
        carrier->EndCarrier(true, nullptr);
    }
    m_impl->pending->Close(false);
    m_impl->pending.reset();
}

void CAcceptServer::ScheduleReopen()
{
    std::weak_ptr<CAcceptServer> weak = shared_from_this();
    m_impl->reopenTimer.Start(m_impl->reopenPause,
                              [weak](const boost::system::error_code& error)
                              {
                                  if (const auto self = weak.lock())
                                  {
                                      self->HandleReopenTimer(error);
                                  }
                              });
}

void CAcceptServer::HandleReopenTimer(const boost::system::error_code& error)
{
    if (error || m_impl->stopped)
    {
        return;
    }
    try
    {
        StartListening();
        m_impl->reopenPause = kOverloadPause;
    }
    catch (const boost::system::system_error& failure)
    {
        m_impl->reopenPause = std::min(m_impl->reopenPause * 2, kMaxReopenPause);
        klhelper::Log(klhelper::LogFormat(L"CAcceptServer[%1%:%2%]::HandleReopenTimer(): listening "
                                          L"again failed: %3%, next try in %4% s") %
                          m_impl->listenAddress % m_impl->port % failure.what() %
                          m_impl->reopenPause.count(),
                      klhelper::LogLevelCritical);
        ScheduleReopen();
    }
}

void CAcceptServer::ScheduleAcceptRetry()
{
    if (m_impl->stopped)
    {
        // The retry would find the server gone: its connection goes now.
        ClosePendingConnection();
        return;
    }
    std::weak_ptr<CAcceptServer> weak = shared_from_this();
    m_impl->retryTimer.Start(kAcceptRetryDelay,
                             [weak](const boost::system::error_code& error)
                             {
                                 const auto self = weak.lock();
                                 if (self && !error)
                                 {
                                     self->StartAccept();
                                 }
                             });
}

void CAcceptServer::RemoveExpiredConnectRecords()
{
    const std::uint64_t now = TransportClock::NowMilliseconds();
    std::lock_guard<std::mutex> lock(m_impl->recordMutex);
    auto it = m_impl->recordsByExpiry.begin();
    while (it != m_impl->recordsByExpiry.end() && it->first <= now)
    {
        m_impl->records.erase(it->second);
        it = m_impl->recordsByExpiry.erase(it);
    }
}

void CAcceptServer::Stop()
{
    m_impl->stopRequested = true;
    if (m_impl->cleanupTimer)
    {
        m_impl->cleanupTimer->Stop();
    }
    auto self = shared_from_this();
    m_impl->strand.Dispatch(
        [self]
        {
            self->m_impl->stopped = true;
            self->m_impl->observers.clear();
            self->m_impl->reopenTimer.Cancel();
            self->m_impl->retryTimer.Cancel();
            boost::system::error_code ignored;
            self->m_impl->acceptor.close(ignored);
            if (!self->m_impl->accepting)
            {
                // No completion is to come that would let go of the pending
                // connection (the acceptor was closed for the overload pause,
                // or a retry after a transient error was waiting): it goes
                // now.
                self->ClosePendingConnection();
            }
        });
}

void CAcceptServer::StopAcceptServer(const std::shared_ptr<CAcceptServer>& server)
{
    server->Stop();
    ServerRegistry& registry = GetServerRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.servers.remove(server);
}

void CAcceptServer::StopAllAcceptServers()
{
    ServerRegistry& registry = GetServerRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const auto& server : registry.servers)
    {
        server->Stop();
    }
}

void CAcceptServer::EndAcceptingForGood()
{
    std::list<std::shared_ptr<CAcceptServer>> released;
    {
        ServerRegistry& registry = GetServerRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.ended = true;
        released.swap(registry.servers);
    }
    for (const auto& server : released)
    {
        server->Stop();
    }
}

void CAcceptServer::ReleaseAllAcceptServers()
{
    std::list<std::shared_ptr<CAcceptServer>> released;
    ServerRegistry& registry = GetServerRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    released.swap(registry.servers);
}

}  // namespace klasiolib
