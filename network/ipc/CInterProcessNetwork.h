#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/io/CProcessConnector.h"
#include "network/ipc/IpcProcessConnectors.h"
#include "platform/net/SocketOwner.h"

namespace klhelper
{
class BCommand;
class CIntraProcessConnectorServer;
template <typename IOServiceHolder>
class CAcceptServerTemplate;
template <unsigned ThreadCount>
class CIOServiceTemplate;
}  // namespace klhelper

namespace klnetwork
{

class CTerminalServer;
class IpcAdmission;
class IpcServerNeighbours;
class KLRouterClockSubscriptions;
class MachineSettings;
class SecureNetworkIPCAdapter;
struct BlockInformationTable;
struct ProxyDialogs;

// One proxy as the link's proxy commands carry it.
struct IpcProxyInfo
{
    int type = -1;  // -1 none known
    std::wstring host;
    std::uint16_t port = 0;
    std::wstring user;
    std::wstring password;
    bool rememberCredentials = false;
};

// The network side's server of the local IPC link. It listens on a
// loopback TCP port for the product's processes that run apart and hands
// the interface an in-process connector when both run in one process.
// Every connection first proves with the two-step digest exchange that it
// is one of the product's own processes, then registers with
// Control_InitIPC; from then on its commands are routed to the other
// processes of its OS session and to the network side's handlers, and
// commands for processes that are not connected yet wait in a queue per OS
// session.
//
// Who a TCP peer is comes from the kernel (the owner of the peer's socket,
// looked up at accept), never from what the peer claims: only peers of this
// process's user or of root are taken at all (IpcAdmission, which also bounds
// the connections still in the handshake); a registration must name the
// peer's own process and its own user as OS session (root may name any
// session); control commands are served only from the process kinds that
// send them (IpcSenderKinds), and the commands that act as root for root
// peers only.
//
// Threads: connector events arrive on the I/O worker (TCP connectors, on the
// connector's strand) or the in-process connectors' strand; every public
// operation may be called from any thread. Connection lists are snapshots,
// so no lock of the server is held while a command is sent; the queue mutex
// is recursive. Owned by a shared pointer (Create); the connection handler
// given to both listeners holds only a weak reference and does nothing once
// the server is gone.
class CInterProcessNetwork : public std::enable_shared_from_this<CInterProcessNetwork>
{
public:
    // A one-shot timer: calls the function after the delay unless the handle
    // was released first.
    using TimerHandle = std::shared_ptr<void>;
    using TimerFactory =
        std::function<TimerHandle(std::chrono::milliseconds, std::function<void()>)>;
    // The kernel's record of the socket at the peer's end of a TCP
    // connection; empty when unknown.
    using PeerOwnerFunction =
        std::function<std::optional<klplatform::SocketOwner>(const klhelper::CProcessConnector&)>;
    // Whether the process holds the socket with that inode.
    using ProcessHoldsSocketFunction = std::function<bool(int pid, std::uint64_t inode)>;
    using ProxyDialogHandler = std::function<void(bool accepted, const IpcProxyInfo& proxy)>;

    struct Options
    {
        std::shared_ptr<MachineSettings> settings;
        std::shared_ptr<IpcServerNeighbours> neighbours;  // the stand-in when null
        std::shared_ptr<CTerminalServer> terminalServer;  // none when null
        // Whether this process runs as root (klhelper::IsRootUser when empty).
        std::function<bool()> isRoot;
        // The kernel's answers (klplatform::SocketOwners) when empty.
        PeerOwnerFunction peerOwner;
        ProcessHoldsSocketFunction processHoldsSocket;
        // The user whose peers are taken besides root (geteuid() when -1).
        std::int64_t ownUser = -1;
        // Timers on the process-wide I/O service when empty.
        TimerFactory timers;
        // The handshake's time limit; `timers` when empty.
        TimerFactory handshakeTimers;
        // Going online and offline (klnetwork::Online and Offline(2) when
        // empty).
        std::function<void()> goOnline;
        std::function<void()> goOffline;
        // The proxy in use and its credentials store; absent means offline.
        std::function<bool(IpcProxyInfo&)> getProxy;
        std::function<void(const IpcProxyInfo&)> updateProxy;
        // Control type 15 while online.
        std::function<void(const klhelper::BCommand&)> processProxyCommand;
        // The process ID that Control_InitIPC_Response names (getpid()).
        std::uint32_t ownProcessId = 0;
        // Upper bound of one OS session's delivery queue.
        std::size_t maxQueuedPerSession = 4096;
        // How many ports above the configured one Start tries.
        unsigned portSearchLimit = 100;
    };

    static std::shared_ptr<CInterProcessNetwork> Create(Options options);
    ~CInterProcessNetwork();
    CInterProcessNetwork(const CInterProcessNetwork&) = delete;
    CInterProcessNetwork& operator=(const CInterProcessNetwork&) = delete;

    // Opens the listener on 127.0.0.1 and the configured port (plus 100 when
    // not root; the next free port when that one is taken) and subscribes
    // to "Is_Logged_In". Throws boost::system::system_error when no port
    // could be opened.
    void Start(int networkMode);
    // Cancels the session-end timer, stops both listeners. Idempotent.
    void Stop();
    std::uint16_t GetIPCPort() const;

    std::shared_ptr<klhelper::CIntraProcessConnectorServer> GetIntraProcessConnectorServer();
    // The connection handler of both listeners.
    void NewInterProcessDataAvailable(const std::weak_ptr<klhelper::CProcessConnector>& connector,
                                      klhelper::CProcessConnector::EventFuncError event);
    // Decides online or offline (see the online rule in the .cpp).
    void UpdateOnlineState();

    // Cheap enough for every routed command: no copy of either list.
    IpcProcessConnectors GetProcessConnectors() const;
    // 1 OR the types of the connections in the OS session (-1: all).
    std::uint32_t GetRunningProcessTypes(int osSession) const;
    void SetProcessSessionActive(int osSession, std::uint32_t processType, bool active);
    void SetQuorlixIDforSession(std::uint32_t id, int osSession, bool noID);

    // --- Routing and delivery queues.

    // A command as if the connector's process had sent it (the network
    // side's own requests on behalf of a process that is not running).
    void ReceiveCommandFrom(const std::shared_ptr<klhelper::CProcessConnector>& connector,
                            const std::shared_ptr<klhelper::BCommand>& command);

    // To the authenticated connections of the types in the mask and of the
    // OS session (-1: every session). What could not be delivered in a known
    // session waits in its queue; true when nothing was queued.
    bool SendToProcesses(klhelper::BCommand& command, std::uint32_t processMask, int osSession,
                         bool noQueue);
    // False, logged, when the session's queue is full.
    bool QueueCommandForSession(const klhelper::BCommand& command, int osSession,
                                std::uint32_t mask, std::uint32_t targetProcessId);
    void SendQueuedCommands(const std::shared_ptr<klhelper::CProcessConnector>& connector);
    void DropQueuedSessionCommands(int osSession, std::uint32_t sessionId);
    std::size_t GetQueuedCommandCount(int osSession) const;

    // --- Requests to the interface.

    // The string IDs of the message and of the title, in this order; a
    // message ID that is not 0 names a server message.
    void ShowMessageBox(const std::wstring& textId, const std::wstring& titleId, int osSession,
                        std::uint32_t messageId);
    void ShowProxyDialog(const std::wstring& text, ProxyDialogHandler handler);

    KLRouterClockSubscriptions& GetRouterClockSubscriptions();

private:
    explicit CInterProcessNetwork(Options options);

    using ConnectorPtr = std::shared_ptr<klhelper::CProcessConnector>;

    void ConnectionEnded(const ConnectorPtr& connector,
                         klhelper::CProcessConnector::EventFuncError event);
    // The desktop process of the OS session ended without being told to:
    // the sessions it served close, and its user's interface says so.
    void EndSessionsOfLostDesktop(int osSession);
    void ReadCommands(const ConnectorPtr& connector);
    bool ReceivedIPCAuth(const ConnectorPtr& connector, const klhelper::BCommand& command);
    void Refuse(const ConnectorPtr& connector, const std::wstring& logText);
    void ReceivedInitIPC(const ConnectorPtr& connector, const klhelper::BCommand& command);
    // False once the refusal for a process of another version went out.
    bool AcceptInitIPCVersion(const ConnectorPtr& connector, const klhelper::BCommand& command,
                              std::uint32_t type, std::uint32_t processId);
    void SendInitIPCResponse(const ConnectorPtr& connector, std::uint32_t type,
                             std::uint32_t processId, int claimed);
    void SendRefusal(const ConnectorPtr& connector, std::uint32_t reason);
    void ReceivedDisconnectIPC(const ConnectorPtr& connector, const klhelper::BCommand& command);
    void SendDisconnectFor(const ConnectorPtr& lost, std::uint32_t reason);
    void ArmSessionEndTimer(const ConnectorPtr& connector);
    // The kernel's user of the peer: this process's for an in-process
    // connector, -1 when unknown.
    int PeerUser(const klhelper::CProcessConnector& connector) const;
    bool Admit(const ConnectorPtr& connector);
    void HandshakeExpired(const ConnectorPtr& connector);
    void Discard(const ConnectorPtr& connector);
    bool IsClaimedProcessThePeer(const klhelper::CProcessConnector& connector,
                                 std::uint32_t processId) const;

    void RouteCommand(const ConnectorPtr& connector,
                      const std::shared_ptr<klhelper::BCommand>& command);
    // A Control_TerminateProcess goes to the connector's process.
    void NoteTerminationRequested(klhelper::CProcessConnector& connector);
    void ProcessSessionManagerCommand(const ConnectorPtr& connector,
                                      const klhelper::BCommand& command);
    void ProcessMasterCommand(const ConnectorPtr& connector, klhelper::BCommand& command);
    void ProcessKLCommand(const ConnectorPtr& connector, const klhelper::BCommand& command);
    void ProcessControlCommand(const ConnectorPtr& connector,
                               const std::shared_ptr<klhelper::BCommand>& command);
    void ProcessBlockInformation(const ConnectorPtr& connector,
                                 const std::shared_ptr<klhelper::BCommand>& command);
    void ProcessProxyInformation(const ConnectorPtr& connector,
                                 const std::shared_ptr<klhelper::BCommand>& command);
    void ProcessProxyAnswer(const klhelper::BCommand& command);
    void ProcessSettingsReload(const ConnectorPtr& connector,
                               const std::shared_ptr<klhelper::BCommand>& command);
    void ProcessDataForPartner(const ConnectorPtr& connector, const klhelper::BCommand& command);
    void ProcessProviderRegistration(const ConnectorPtr& connector,
                                     const std::shared_ptr<klhelper::BCommand>& command);
    // False (and logged) when the connector's kind may not send this type.
    bool IsControlSenderAllowed(const klhelper::CProcessConnector& connector,
                                std::uint8_t type) const;
    void ApplySetting(const klhelper::BCommand& command);
    void ProcessOSSessionValue(const ConnectorPtr& connector, const klhelper::BCommand& command);
    void PingClientOnLocalAddresses();
    void ProcessMainWindowCreated(const klhelper::BCommand& command);
    void ProcessProxySettings(const klhelper::BCommand& command);
    void ProcessStatisticsValue(const klhelper::BCommand& command);
    void AnswerEcho(const ConnectorPtr& connector, const klhelper::BCommand& command);
    void AnswerSessionCount(const ConnectorPtr& connector,
                            const std::shared_ptr<klhelper::BCommand>& command);
    void RelayToSecureNetwork(const ConnectorPtr& connector, const klhelper::BCommand& command);
    void ProcessRouterTimeSubscription(const ConnectorPtr& connector,
                                       const klhelper::BCommand& command);
    void ForwardInterfaceNotice(const klhelper::BCommand& command);
    // A desktop process that finished its start-up in an OS session takes
    // over the shared remote-control sessions of the other OS sessions.
    void FollowUserToDesktop(const klhelper::CProcessConnector& connector);
    // Installer runs and file writes, refused unless the peer runs as root.
    void ProcessRootAction(const ConnectorPtr& connector, const klhelper::BCommand& command);
    // The answer (type 73) to a provider registration once the backend took
    // it or not; a connector that is gone or no longer linked gets none.
    void Received_ProviderRegistration_SendResponse(
        const std::shared_ptr<klhelper::BCommand>& request, const ConnectorPtr& connector,
        bool sent, int error);
    // The service's port from the settings; a process that is not root
    // listens 100 above it.
    std::uint32_t FirstIpcPort(bool root) const;
    std::shared_ptr<klhelper::CAcceptServerTemplate<klhelper::CIOServiceTemplate<1>>>
    OpenAcceptServer(bool root);
    void OnLoginStateChanged(bool flag);

    Options m_options;
    std::unique_ptr<IpcAdmission> m_admission;
    std::shared_ptr<klhelper::CAcceptServerTemplate<klhelper::CIOServiceTemplate<1>>>
        m_acceptServer;
    std::shared_ptr<klhelper::CIntraProcessConnectorServer> m_intraServer;
    mutable std::mutex m_serversMutex;  // guards the listeners, the timer and the relay

    struct QueuedCommand;
    mutable std::recursive_mutex m_queueMutex;
    std::map<int, std::vector<QueuedCommand>> m_queues;
    std::size_t m_queueWarning = 128;

    std::uint16_t m_ipcPort = 0;
    const std::unique_ptr<BlockInformationTable> m_blockInformation;
    const std::unique_ptr<ProxyDialogs> m_proxyDialogs;
    TimerHandle m_sessionEndTimer;
    int m_networkMode = 0;
    std::shared_ptr<SecureNetworkIPCAdapter> m_secureNetworkAdapter;
    const std::unique_ptr<KLRouterClockSubscriptions> m_routerClockSubscriptions;
    std::vector<std::shared_ptr<void>> m_settingsConnections;
};

// The process-wide server instance (null outside a running network side).
std::shared_ptr<CInterProcessNetwork> GetInterProcessNetwork();
void SetInterProcessNetwork(std::shared_ptr<CInterProcessNetwork> server);

}  // namespace klnetwork
