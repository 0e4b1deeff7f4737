/*
 * Opens the local IPC listener, decides which connections it keeps, and derives the running
 * process types, the client ID updates and the online state from the current connectors. A server
 * must come from Create, since Start and the handlers rely on weak_from_this. Start opens the
 * port, each new TCP connector then passes Admit, and its later events reach
 * NewInterProcessDataAvailable; Discard takes a refused one off again. Stop, GetProcessConnectors
 * and Discard copy the listener pointers under m_serversMutex and use them after releasing it, so
 * a listener's own locks are not nested inside that mutex.
 */
#include "network/ipc/CInterProcessNetwork.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include <boost/signals2/connection.hpp>
#include <boost/system/system_error.hpp>

#include "core/io/CAcceptServer.h"
#include "core/io/CIOService.h"
#include "core/io/CIntraProcessConnectorServer.h"
#include "core/io/CTcpProcessConnector.h"
#include "core/logging/Logging.h"
#include "core/system/RootUser.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "network/NetworkStartup.h"
#include "network/ipc/CInterProcessNetworkParts.h"
#include "network/ipc/IoServiceTimer.h"
#include "network/ipc/IpcAdmission.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "network/ipc/KLRouterClockSubscriptions.h"
#include "network/routerclock/KLRouterClock.h"
#include "network/securenetwork/relay/SecureNetworkIPCAdapter.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/Settings.h"
#include "settings/store/SettingsKeys.h"

namespace klnetwork
{
namespace
{

using klhelper::BCommand;
using klhelper::CProcessConnector;
using klhelper::Log;
using klhelper::LogFormat;
namespace control = klhelper::ipccontrol;

std::mutex& InstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CInterProcessNetwork>& Instance()
{
    static std::shared_ptr<CInterProcessNetwork> instance;
    return instance;
}

// Gives no owner for a connector that is not TCP or whose endpoints can't be read. The lookup
// object is made once, on the first call, and shared by all later ones.
std::optional<klplatform::SocketOwner> DefaultPeerOwner(const CProcessConnector& connector)
{
    static const std::unique_ptr<klplatform::SocketOwners> owners =
        klplatform::SocketOwners::Create();
    const auto* tcp = dynamic_cast<const klhelper::CTcpProcessConnector*>(&connector);
    klplatform::Ipv4Endpoint local;
    klplatform::Ipv4Endpoint peer;
    if (!tcp || !tcp->GetEndpoints(local, peer))
    {
        return std::nullopt;
    }
    // The peer's socket: its own end is our peer end, its peer our end.
    return owners->FindTcpOwner(peer, local);
}

bool DefaultProcessHoldsSocket(int pid, std::uint64_t inode)
{
    static const std::unique_ptr<klplatform::SocketOwners> owners =
        klplatform::SocketOwners::Create();
    return owners->ProcessHoldsSocket(pid, inode);
}

// A port that this user may not bind counts as taken too, so the search in OpenAcceptServer moves
// on from it. Other errors end the start at once.
bool IsPortTakenError(const boost::system::system_error& error)
{
    return error.code() == boost::system::errc::permission_denied ||
           error.code() == boost::system::errc::address_in_use;
}

// The server owns the listeners that store this handler, so a shared pointer in it would form a
// cycle and the server would never be destroyed. The lock keeps the server alive for the length of
// one event.
CProcessConnector::EventFunction MakeConnectionHandler(
    const std::weak_ptr<CInterProcessNetwork>& weak)
{
    return
        [weak](std::weak_ptr<CProcessConnector> connector, CProcessConnector::EventFuncError event)
    {
        if (const auto server = weak.lock())
        {
            server->NewInterProcessDataAvailable(connector, event);
        }
    };
}

}  // namespace

std::shared_ptr<CInterProcessNetwork> GetInterProcessNetwork()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    return Instance();
}

void SetInterProcessNetwork(std::shared_ptr<CInterProcessNetwork> server)
{
    // Declared outside the locked block so that the old server is released after the mutex is
    // free. Its destructor runs Stop, and code reached from there may call GetInterProcessNetwork,
    // which would deadlock on this mutex.
    std::shared_ptr<CInterProcessNetwork> previous;
    {
        std::lock_guard<std::mutex> lock(InstanceMutex());
        previous = std::move(Instance());
        Instance() = std::move(server);
    }
}

std::shared_ptr<CInterProcessNetwork> CInterProcessNetwork::Create(Options options)
{
    // std::make_shared can't reach the private constructor, hence the plain new.
    return std::shared_ptr<CInterProcessNetwork>(new CInterProcessNetwork(std::move(options)));
}

// Fills each empty option with its default. The order counts: the handshake timers fall back to
// the general timers, and the admission is built from the peer lookup, those timers and the user
// ID, so all of these must be set before it.
CInterProcessNetwork::CInterProcessNetwork(Options options)
    : m_options(std::move(options)),
      m_blockInformation(std::make_unique<BlockInformationTable>()),
      m_proxyDialogs(std::make_unique<ProxyDialogs>()),
      m_routerClockSubscriptions(std::make_unique<KLRouterClockSubscriptions>())
{
    if (!m_options.neighbours)
    {
        m_options.neighbours = std::make_shared<IpcServerNeighbours>();
    }
    if (!m_options.isRoot)
    {
        m_options.isRoot = [] { return klhelper::IsRootUser(); };
    }
    if (!m_options.peerOwner)
    {
        m_options.peerOwner = DefaultPeerOwner;
    }
    if (!m_options.processHoldsSocket)
    {
        m_options.processHoldsSocket = DefaultProcessHoldsSocket;
    }
    if (m_options.ownUser < 0)
    {
        m_options.ownUser = static_cast<std::int64_t>(::geteuid());
    }
    if (!m_options.timers)
    {
        m_options.timers = StartIoServiceTimer;
    }
    if (!m_options.handshakeTimers)
    {
        m_options.handshakeTimers = m_options.timers;
    }
    // Built earlier, the admission would receive empty functions and a user ID of -1 turned into
    // 4294967295.
    m_admission = std::make_unique<IpcAdmission>(m_options.peerOwner, m_options.handshakeTimers,
                                                 static_cast<std::uint32_t>(m_options.ownUser));
    if (!m_options.goOnline)
    {
        m_options.goOnline = [] { Online(); };
    }
    if (!m_options.goOffline)
    {
        m_options.goOffline = [] { Offline(EOnlineState::Offline); };
    }
    if (m_options.ownProcessId == 0)
    {
        m_options.ownProcessId = static_cast<std::uint32_t>(::getpid());
    }
}

CInterProcessNetwork::~CInterProcessNetwork()
{
    // The weak pointers held by the handlers can no longer be locked at this point, so events
    // caused by stopping are dropped instead of reaching a half-destroyed server.
    Stop();
}

KLRouterClockSubscriptions& CInterProcessNetwork::GetRouterClockSubscriptions()
{
    return *m_routerClockSubscriptions;
}

std::uint16_t CInterProcessNetwork::GetIPCPort() const
{
    std::lock_guard<std::mutex> lock(m_serversMutex);
    return m_ipcPort;
}

// The relay adapter is stored before the port opens, because connector events can arrive on
// another thread as soon as the listener exists. An exception from OpenAcceptServer leaves the
// adapter in place until Stop runs.
void CInterProcessNetwork::Start(int networkMode)
{
    m_networkMode = networkMode;
    {
        // Created before the lock is taken, so the neighbour's code does not run under
        // m_serversMutex.
        auto adapter = m_options.neighbours->CreateSecureNetworkAdapter();
        std::lock_guard<std::mutex> lock(m_serversMutex);
        m_secureNetworkAdapter = std::move(adapter);
    }

    const bool root = m_options.isRoot();
    const std::shared_ptr<klhelper::CAcceptServer> acceptServer = OpenAcceptServer(root);
    {
        std::lock_guard<std::mutex> lock(m_serversMutex);
        m_acceptServer = acceptServer;
        m_ipcPort = acceptServer->GetPort();
    }
    Log(LogFormat(L"Using IPC-Port %1%") % acceptServer->GetPort(), klhelper::LogLevelInfo);
    // Only root writes the port back. FirstIpcPort reads the same key and adds 100 for other
    // users, so a non-root process storing its own port would climb with each start: 5939 gives
    // 6039, the next start 6139.
    if (root && m_options.settings)
    {
        m_options.settings->SetProperty(klhelper::BaseSettingsKeys::IPC_Port_Service,
                                        static_cast<int>(acceptServer->GetPort()), false,
                                        klhelper::ChangedByUser);
    }
    if (m_options.settings)
    {
        const std::weak_ptr<CInterProcessNetwork> weak = weak_from_this();
        // Kept as a shared_ptr<void>, which still destroys the scoped connection properly;
        // clearing m_settingsConnections in Stop therefore ends the subscription.
        auto connection = std::make_shared<boost::signals2::scoped_connection>(
            m_options.settings->ConnectBoolChanged(MachineSettingsClientKeys::Is_Logged_In,
                                                   [weak](const std::wstring&, bool flag)
                                                   {
                                                       if (const auto server = weak.lock())
                                                       {
                                                           server->OnLoginStateChanged(flag);
                                                       }
                                                   }));
        m_settingsConnections.push_back(connection);
    }
}

std::uint32_t CInterProcessNetwork::FirstIpcPort(bool root) const
{
    // The cast keeps the low 16 bits of the stored number, so 70000 would be read as 4464.
    std::uint32_t port = static_cast<std::uint16_t>(
        m_options.settings
            ? m_options.settings->GetInt(klhelper::BaseSettingsKeys::IPC_Port_Service)
            : 5939);
    if (!root)
    {
        // 65435 is the highest base that still fits after the offset, giving 65535. From 65436 on
        // the default is used instead, so such a process starts at 6039.
        if (port >= 65436)
        {
            port = 5939;
        }
        port += 100;
    }
    return port;
}

// The listener on the first free port from FirstIpcPort on.
std::shared_ptr<klhelper::CAcceptServer> CInterProcessNetwork::OpenAcceptServer(bool root)
{
    std::uint32_t port = FirstIpcPort(root);
    std::shared_ptr<klhelper::CAcceptServer> acceptServer;
    const std::uint32_t firstPort = port;
    for (;;)
    {
        try
        {
            const std::weak_ptr<CInterProcessNetwork> weak = weak_from_this();
            // The last argument is asked about each accepted connector; it answers false once the
            // server is gone, so no connection is taken without an admission check.
            acceptServer = klhelper::CAcceptServer::Create(
                static_cast<std::uint16_t>(port), MakeConnectionHandler(weak),
                klhelper::CAcceptServer::Connector::kLoopbackAddress,
                [weak](std::shared_ptr<CProcessConnector> connector)
                {
                    const auto server = weak.lock();
                    return server && server->Admit(connector);
                });
            break;
        }
        catch (const boost::system::system_error& error)
        {
            // The search is bounded and never wraps past the last port: a
            // machine whose ports are all taken must fail the start rather
            // than loop or land on a port of another service's range.
            if (!IsPortTakenError(error) || port - firstPort + 1 >= m_options.portSearchLimit ||
                port >= 65535)
            {
                // The limit counts the first port as well: starting at 5939 with a limit of 100,
                // the last attempt is 6038, and its error goes to the caller of Start.
                throw;
            }
            Log(LogFormat(L"CInterProcessNetwork::Start(): Port %1% is in use. Trying next port") %
                    port,
                klhelper::LogLevelError);
            ++port;
        }
    }
    return acceptServer;
}

void CInterProcessNetwork::OnLoginStateChanged(bool flag)
{
    if (flag || !m_options.settings ||
        !m_options.settings->GetBool(MachineSettingsClientKeys::Is_Logged_In))
    {
        return;
    }
    // Without a router clock the subscriptions keep the clock they already have.
    if (const auto clock = m_options.neighbours->GetRouterClock())
    {
        m_routerClockSubscriptions->SetRouterClock(clock);
    }
}

// The timer and the adapter are moved out, so a second call finds them empty. The listener
// pointers are only copied and stay in their members, which means GetProcessConnectors still works
// after a stop. Everything is released or stopped outside the lock, because an event raised
// meanwhile may need m_serversMutex, and that mutex is not recursive.
void CInterProcessNetwork::Stop()
{
    std::shared_ptr<klhelper::CAcceptServer> acceptServer;
    std::shared_ptr<klhelper::CIntraProcessConnectorServer> intraServer;
    TimerHandle timer;
    std::shared_ptr<SecureNetworkIPCAdapter> adapter;
    {
        std::lock_guard<std::mutex> lock(m_serversMutex);
        timer = std::move(m_sessionEndTimer);
        adapter = std::move(m_secureNetworkAdapter);
        acceptServer = m_acceptServer;
        intraServer = m_intraServer;
    }
    timer.reset();
    adapter.reset();
    if (acceptServer)
    {
        acceptServer->Stop();
    }
    if (intraServer)
    {
        intraServer->StopAll();
    }
    m_settingsConnections.clear();
}

std::shared_ptr<klhelper::CIntraProcessConnectorServer>
CInterProcessNetwork::GetIntraProcessConnectorServer()
{
    std::lock_guard<std::mutex> lock(m_serversMutex);
    // Made on first request and under the lock, so two threads asking at the same time get the
    // same server.
    if (!m_intraServer)
    {
        m_intraServer = std::make_shared<klhelper::CIntraProcessConnectorServer>(
            MakeConnectionHandler(weak_from_this()));
    }
    return m_intraServer;
}

IpcProcessConnectors CInterProcessNetwork::GetProcessConnectors() const
{
    std::shared_ptr<klhelper::CAcceptServer> acceptServer;
    std::shared_ptr<klhelper::CIntraProcessConnectorServer> intraServer;
    {
        std::lock_guard<std::mutex> lock(m_serversMutex);
        acceptServer = m_acceptServer;
        intraServer = m_intraServer;
    }
    // Either listener may not exist yet; its list is then passed as null.
    return IpcProcessConnectors(acceptServer ? acceptServer->GetConnectors() : nullptr,
                                intraServer ? intraServer->GetConnectors() : nullptr);
}

// The result is never 0, since the network type is always in it. Connectors of types 2 and 8 in
// the session give 1 | 2 | 8 = 11. Unlike SetQuorlixIDforSession, it does not check the IPC state.
std::uint32_t CInterProcessNetwork::GetRunningProcessTypes(int osSession) const
{
    std::uint32_t mask = klhelper::ipclink::ProcessTypeNetwork;
    for (const auto& connector : GetProcessConnectors())
    {
        if (osSession == -1 || connector->GetUserID() == osSession)
        {
            mask |= static_cast<std::uint32_t>(connector->GetProcessType());
        }
    }
    return mask;
}

void CInterProcessNetwork::SetProcessSessionActive(int osSession, std::uint32_t processType,
                                                   bool active)
{
    // Here -1 is no wildcard as it is in GetRunningProcessTypes: the call has no effect.
    if (osSession == -1)
    {
        return;
    }
    for (const auto& connector : GetProcessConnectors())
    {
        if (connector->GetUserID() == osSession &&
            static_cast<std::uint32_t>(connector->GetProcessType()) == processType)
        {
            connector->SetSessionActive(active);
        }
    }
}

void CInterProcessNetwork::SetQuorlixIDforSession(std::uint32_t id, int osSession, bool noID)
{
    if (noID)
    {
        return;
    }
    for (const auto& connector : GetProcessConnectors())
    {
        // Connectors that have not reached the connected state are passed over and get neither the
        // ID nor the message. An osSession of -1 matches every session.
        if (connector->GetIPCState() != CProcessConnector::IPCStateConnected ||
            (osSession != -1 && connector->GetUserID() != osSession))
        {
            continue;
        }
        Log(LogFormat(L"CInterProcessNetwork::SetQuorlixIDforSession() id=%1% session=%2% "
                      L"ptype=%3%") %
                id % connector->GetUserID() % connector->GetProcessType(),
            klhelper::LogLevelInfo);
        // The server's own record of the ID changes first, then the process is told, so both sides
        // hold the same value.
        connector->SetID(static_cast<std::int32_t>(id));
        BCommand setting(klhelper::ipclink::Control_Setting, klhelper::ipclink::ClassControl,
                         nullptr);
        setting.AddParam(control::setting::kKey, std::wstring(L"ClientIdOfSession"));
        setting.AddParamAny(control::setting::kValue, klhelper::PropertyValue(static_cast<int>(id)),
                            control::setting::kValueType);
        connector->SendBCommand(setting);
    }
}

// The online rule: online when the network mode is 2, when Always_Online is set, when
// Reboot_Autostart_Set is not 0, or when at least one connector is of the desktop type; otherwise
// offline. Without settings only the mode and the connectors count. The chosen callback runs on
// every call, even if the outcome is the same as before.
void CInterProcessNetwork::UpdateOnlineState()
{
    bool online = m_networkMode == 2;
    if (m_options.settings)
    {
        online = online || m_options.settings->GetBool(MachineSettingsClientKeys::Always_Online) ||
                 m_options.settings->GetInt(L"Reboot_Autostart_Set") != 0;
    }
    for (const auto& connector : GetProcessConnectors())
    {
        // Compares for equality and not as a mask, so the type must be exactly the desktop one.
        online = online || connector->GetProcessType() ==
                               static_cast<int>(klhelper::ipclink::ProcessTypeDesktop);
    }
    Log(LogFormat(L"UpdateOnlineState newOnlineValue %1%") % online, klhelper::LogLevelInfo);
    if (online)
    {
        m_options.goOnline();
    }
    else
    {
        m_options.goOffline();
    }
}

// Callers must treat -1 as an unknown user and not as a match.
int CInterProcessNetwork::PeerUser(const CProcessConnector& connector) const
{
    if (connector.GetConnectorType() != CProcessConnector::ConnectorTypeTcp)
    {
        // The in-process end belongs to this process.
        return static_cast<int>(m_options.ownUser);
    }
    const std::optional<klplatform::SocketOwner> owner = m_admission->Owner(connector);
    return owner ? static_cast<int>(owner->uid) : -1;
}

// The user ID alone would not tell two processes of one user apart, so the claimed process must
// hold the very socket, identified by its inode, that the admission has on record for the peer.
bool CInterProcessNetwork::IsClaimedProcessThePeer(const CProcessConnector& connector,
                                                   std::uint32_t processId) const
{
    if (connector.GetConnectorType() != CProcessConnector::ConnectorTypeTcp)
    {
        return true;  // the in-process end is this process
    }
    const std::optional<klplatform::SocketOwner> owner = m_admission->Owner(connector);
    // The upper bound keeps the cast to int from turning negative, as 0x80000000 would; 0 names no
    // process. The socket lookup runs last, only for an ID that passed these tests.
    return owner && processId != 0 && processId <= 0x7fffffffu &&
           m_options.processHoldsSocket(static_cast<int>(processId), owner->inode);
}

// The time limit's callback holds the server weakly, so a timer that fires after the server is
// gone does nothing.
bool CInterProcessNetwork::Admit(const ConnectorPtr& connector)
{
    const std::weak_ptr<CInterProcessNetwork> weak = weak_from_this();
    return m_admission->Admit(connector,
                              [weak](const ConnectorPtr& late)
                              {
                                  if (const auto server = weak.lock())
                                  {
                                      server->HandshakeExpired(late);
                                  }
                              });
}

void CInterProcessNetwork::HandshakeExpired(const ConnectorPtr& connector)
{
    // The timer may fire although the handshake finished in time, so the state decides, and a
    // connected process is left alone.
    if (connector->GetIPCState() == CProcessConnector::IPCStateConnected)
    {
        return;
    }
    Log(LogFormat(L"CInterProcessNetwork: connection of user %1% closed, no handshake within %2% "
                  L"seconds") %
            PeerUser(*connector) %
            std::chrono::duration_cast<std::chrono::seconds>(IpcAdmission::kHandshakeTime).count(),
        klhelper::LogLevelWarning);
    // The connector is marked as rejected before it is closed, so whoever looks at its state
    // during the close no longer sees a handshake in progress.
    connector->SetIPCState(CProcessConnector::IPCStateRejected);
    connector->CloseConnection(CProcessConnector::DataAvailable);
    Discard(connector);
}

void CInterProcessNetwork::Discard(const ConnectorPtr& connector)
{
    // A refused connection is closed without an event to this server, so
    // nothing else would take it off the list and release its socket.
    m_admission->Ended(*connector);
    // Ends the router time subscription as well, so that no clock update is meant for a connector
    // that is being dropped.
    m_routerClockSubscriptions->Unsubscribe(connector);
    std::shared_ptr<klhelper::CAcceptServer> acceptServer;
    {
        std::lock_guard<std::mutex> lock(m_serversMutex);
        acceptServer = m_acceptServer;
    }
    // Only TCP connectors are on the accept server's list. For an in-process one the work ends
    // with the admission and the subscription.
    if (connector->GetConnectorType() == CProcessConnector::ConnectorTypeTcp && acceptServer)
    {
        acceptServer->RemoveConnector(connector);
    }
}

}  // namespace klnetwork
