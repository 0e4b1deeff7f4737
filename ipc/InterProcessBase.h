#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "app/dispatch/CBCommandCallback.h"
#include "core/io/CProcessConnector.h"
#include "core/threads/CEvent.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "core/wire/BCommand.h"
#include "ipc/IpcLinkMessages.h"
#include "ipc/dispatch/IpcCommandHandlerBase.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klhelper
{
class ISettings;
class IOStrand;
}  // namespace klhelper

namespace klclientbase
{
class CTimedCallback;
}

namespace klasiolib
{
class TransportTimer;
}

namespace Kolmarinth_ManagedDevice
{
class ControlCenterIPCImplementation;
}

namespace klinterprocessbase
{

class IpcRouterClock;

// One end of the local IPC link of a process that is not the network side:
// the interface here (type 2), the desktop stand-in elsewhere (type 4). It
// authenticates the link by challenge and response, announces its process,
// holds what is sent until the link is up, delivers each command to the
// processes of a target mask, matches replies to the pending response
// callbacks, holds received commands back until processing is enabled and
// hands every other received command to the class operations below.
//
// Threads: any thread may send. The connector's notifications, the draining
// of its receive queue and the timers run on the I/O worker; received
// commands are processed on one of two strands (voice commands of sessions
// on their own, at once within the draining when their strand is free), so
// two commands may be processed at the same time and the class operations
// must allow that. Connect blocks its caller until the
// link is up or has failed. A command addressed to the own process is
// processed at once on the sending thread. The response callbacks run on the
// strand that received the reply, on the registry's thread for time-outs and
// on the stopping thread for cancellations; they may send but must not
// destroy the endpoint.
//
// Lifetime: always owned by a shared pointer. Timer completions hold a
// strong reference; the connector's notifications only a weak one. The
// program ends the link with ShutdownIPC.
class InterProcessBase : public klshared::ISettingsIpcEndpoint,
                         public std::enable_shared_from_this<InterProcessBase>
{
public:
    using ResponseFunction = klclientbase::CBCommandCallback::ResponseFunction;

    enum LinkState : int
    {
        StateIdle = 0,
        StateConnecting = 1,
        StateAuthenticating = 2,
        StateConnected = 3
    };

    struct PeerInfo
    {
        std::uint32_t processId = 0;
        bool runsAsRoot = false;
        bool flag = false;
    };

    static constexpr std::uint32_t kDefaultMaxRetries = 10;
    static constexpr int kFirstInitTimerSeconds = 4;
    static constexpr int kInitTimerStepSeconds = 4;
    static constexpr int kMaxInitTimerSeconds = 16;

    InterProcessBase(int ownType, std::shared_ptr<klhelper::ISettings> settings);
    ~InterProcessBase() override;
    InterProcessBase(const InterProcessBase&) = delete;
    InterProcessBase& operator=(const InterProcessBase&) = delete;

    // Sends the command to the processes of `targetMask` and returns its ID
    // (parameter 255, drawn when absent), 0 when nothing was sent. A given
    // callback hears the reply (result 0), the time-out after
    // `timeoutSeconds` (1; 0 = none) or the cancellation (2). With
    // `onlyToKnown`, a mask naming no process that has answered the
    // handshake sends nothing and cancels the callback at once.
    std::uint32_t SendCommand(klhelper::BCommand& command, std::uint32_t targetMask,
                              ResponseFunction callback = nullptr, int timeoutSeconds = 0,
                              bool onlyToKnown = false);
    // The settings classes' plain send: a copy, without callback.
    void SendCommand(const klhelper::BCommand& command, std::uint32_t destinationMask) override;
    // The session layer's send with an answer: a copy sent with a callback
    // registered under the destination mask (so that the peers' disconnect
    // and the shutdown cancel it).
    std::uint32_t SendCommandWithResponse(const klhelper::BCommand& command,
                                          std::uint32_t destinationMask, ResponseCallback callback,
                                          std::uint32_t timeoutSeconds) override;
    std::uint32_t GetOwnProcessType() const override
    {
        return static_cast<std::uint32_t>(m_ownType);
    }
    std::uint32_t GetConnectedPeerTypes() const override { return m_knownMask; }

    // Connects over loopback TCP to the service (port 0 keeps the current
    // one) and runs the handshake; blocks until it is complete (true) or has
    // failed for good. Not from the I/O worker.
    bool Connect(std::uint16_t port, bool serviceKnownRunning);
    void SetMaxRetries(std::uint32_t count);
    // true: what was held back is processed in arrival order, then new
    // commands at once. false: received commands wait (used at shutdown).
    void EnableCommandProcessing(bool enable);

    std::shared_ptr<klhelper::CProcessConnector> GetConnector() const;
    // connectedOnly: the known processes without the network side; otherwise
    // every type bit except the network side and the own type.
    std::uint32_t GetProcessMask(bool connectedOnly) const;
    PeerInfo GetPeerInfo(std::uint32_t processType) const;
    // The network side answered the handshake and runs as root.
    bool IsServiceRunning() const;
    int GetState() const { return m_state; }
    std::uint32_t GetRunningMask() const { return m_runningMask; }
    std::uint16_t GetIpcPort() const { return m_ipcPort; }
    int GetDisconnectReason() const { return m_disconnectReason; }

    // Subscriptions; the slots run on the thread that raises the event.
    boost::signals2::connection OnLinkUp(const std::function<void()>& slot);
    boost::signals2::connection OnLinkLost(const std::function<void()>& slot);
    boost::signals2::connection OnProcessConnected(const std::function<void(int)>& slot);

    // Registers a handler for command types of a class (see
    // IpcCommandHandlerBase::RegisterForCommands); classes without a
    // dispatcher ignore it.
    virtual void RegisterHandler(int commandClass, const CommandTypeSet& types,
                                 const IpcCommandHandle& handle) = 0;

    // A connector event (what CProcessConnector reports). Public because the
    // in-process link starts its handshake by raising event 0 itself.
    void EventFunction(int event);

    // Ends the link of the process-wide endpoint once: later and concurrent
    // calls return at once. No timer handler runs meanwhile.
    static void ShutdownIPC(int reason);
    // The process-wide endpoint; empty before it is made.
    static std::shared_ptr<InterProcessBase> GetEndpoint();
    static void SetEndpoint(std::shared_ptr<InterProcessBase> endpoint);

    // Waits until the commands held back were processed after
    // EnableCommandProcessing(true); false when that did not happen in time.
    bool WaitQueueDrained(klhelper::CEvent::Timeout timeout);

protected:
    // Class operations and hooks; the base behaviour is described at each.
    virtual bool ConnectToService(std::uint16_t port, bool force, bool serviceKnownRunning);
    virtual void OnStarted() {}
    virtual void Shutdown(int reason);
    virtual void Disconnect(int reason);
    virtual void OnShutdown() {}
    virtual void Reconnect();
    virtual void ProcessControlCommand(const std::shared_ptr<klhelper::BCommand>& command);
    virtual void ProcessMeetingCommand(const std::shared_ptr<klhelper::BCommand>&) {}
    virtual void ProcessBuddyCommand(const std::shared_ptr<klhelper::BCommand>&) {}
    virtual void ProcessSessionManagerCommand(const std::shared_ptr<klhelper::BCommand>&) {}
    virtual void ProcessSessionCommand(const std::shared_ptr<klhelper::BCommand>&) {}
    virtual void ProcessWakeupCommand(const std::shared_ptr<klhelper::BCommand>&) {}
    // Closes and releases the connector; state 0.
    virtual void OnConnectionClosed();
    virtual void EventConnectFailed() = 0;
    virtual void EventReadFailed() = 0;
    virtual void TerminateProcess() = 0;
    virtual void FillInitIPC(klhelper::BCommand& command);
    virtual void OnServiceInitialized() {}
    virtual void OnServiceFlag(bool) {}
    virtual void OnDesktopProcessConnected() {}
    virtual void ReceivedInitIPC(const klhelper::BCommand& command);
    virtual void ReceivedInitIPCResponse(const klhelper::BCommand& command);
    virtual void ReceivedDisconnectIPC(const klhelper::BCommand& command);
    virtual void OnLinkEstablished() {}
    // The link is complete (first link, reconnect or in-process link) over a
    // connector of this kind (CProcessConnector::GetConnectorType).
    virtual void ApplyLogSettings(int /*connectorKind*/) {}
    // Hands a received command to the class operations by parameter 254.
    void DispatchByClass(const std::shared_ptr<klhelper::BCommand>& command);
    // Control type 71: the process's managed-device control centre.
    virtual void ReceivedManagedDeviceCommand(const klhelper::BCommand& command);

    // Closes and releases the connector, then EventConnectFailed.
    void DropConnector();
    // Closes and releases a connector that outlived the link; true when
    // there was one.
    bool KillNetworkConnector();
    // A received Control_DisconnectIPC's sender leaves: its type leaves the
    // known mask, its peer entry's process ID becomes 0 and the answers that
    // were awaited from it are cancelled.
    void ForgetPeer(std::uint32_t processType);
    void CancelTimers();

    // For the derived ends: the link's fields they drive.
    void SetState(int state) { m_state = state; }
    void SetConnector(std::shared_ptr<klhelper::CProcessConnector> connector);
    std::shared_ptr<klhelper::CProcessConnector> TakeConnector();
    void ClearIncomingQueue();
    void ResetKnownMask() { m_knownMask = 0; }
    void ClearKnownType(std::uint32_t processType) { m_knownMask &= ~processType; }
    klhelper::CEvent& GetConnectEvent() { return m_connectEvent; }
    bool IsReconnectAfterReadFailure() const { return m_reconnectAfterReadFailure; }
    void SetReconnectAfterReadFailure(bool value) { m_reconnectAfterReadFailure = value; }
    // The connector event function bound to this endpoint by weak reference.
    klhelper::CProcessConnector::EventFunction MakeEventFunction();
    std::shared_ptr<klhelper::ISettings> GetSettings() const { return m_settings.lock(); }
    // Attaches a receiver of the network side's router time (control 107).
    void SetRouterClock(std::weak_ptr<IpcRouterClock> clock) { m_routerClock = std::move(clock); }

private:
    class Signals;
    enum TimerKind
    {
        InitTimer = 0,
        RetryTimer = 1,
        HandshakeTimer = 2
    };

    // Processes a received command (or a copy of one sent to the own
    // process, which skips the authentication gate: it did not come over the
    // link).
    void ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command, bool fromLink);
    void ProcessReceivedCommands();
    void ProcessQueuedCommands();
    void StartAuthentication();
    void ReceivedIPCAuth(const klhelper::BCommand& command);
    void SendInitIPCResponse(std::uint32_t peerType);
    void CompleteLink();
    bool WriteToConnector(const klhelper::BCommand& command);
    bool StartTcpAttempt();
    void ReloadIpcPort();
    void OnConnectorEvent(const std::weak_ptr<klhelper::CProcessConnector>& connector, int event);

    void ArmTimer(TimerKind kind, std::chrono::microseconds after, bool overall);
    void ArmInitTimer();
    void HandleTimer(bool overall);
    void HandleRetryTimer();
    void ReleaseTimers();

    const int m_ownType;
    const std::unique_ptr<Signals> m_signals;
    std::mutex m_connectMutex;  // held while a Control_InitIPC_Response is processed
    std::shared_ptr<klhelper::CProcessConnector> m_connector;  // atomic load and exchange only
    std::atomic<std::uint32_t> m_knownMask{0};
    std::atomic<std::uint32_t> m_runningMask{0};
    std::atomic<std::uint16_t> m_ipcPort;
    std::atomic<bool> m_serviceKnownRunning{false};
    klhelper::CEvent m_connectEvent{true};
    std::atomic<int> m_state{StateIdle};

    std::mutex m_outgoingMutex;
    std::deque<klhelper::BCommand> m_outgoing;

    std::mutex m_processingMutex;  // guards the flags below, the incoming queue and the draining
    std::deque<std::shared_ptr<klhelper::BCommand>> m_incoming;
    bool m_processingEnabled = false;
    bool m_disableRequested = false;

    mutable std::mutex m_peerMutex;
    std::map<std::uint32_t, PeerInfo> m_peers;

    std::atomic<int> m_disconnectReason{0};
    klhelper::CEvent m_echoEvent{true};
    klhelper::CEvent m_queueDrainedEvent{true};
    std::atomic<bool> m_reconnectAfterReadFailure{false};
    std::atomic<int> m_initTimerSeconds{kFirstInitTimerSeconds};
    std::mutex m_terminateMutex;
    int m_terminateRequested = 0;
    std::atomic<std::uint32_t> m_retryCount{0};
    std::atomic<std::uint32_t> m_maxRetries{kDefaultMaxRetries};
    // TCP attempts may be started by the retry timer: from Connect until it
    // gives up, and while an established link is being re-made.
    std::atomic<bool> m_tcpAttemptsAllowed{false};
    const std::unique_ptr<klclientbase::CTimedCallback> m_responseCallbacks;
    const std::weak_ptr<klhelper::ISettings> m_settings;
    const std::shared_ptr<klhelper::IOStrand> m_generalStrand;
    const std::shared_ptr<klhelper::IOStrand> m_voiceStrand;
    const std::shared_ptr<klhelper::IOStrand> m_timerStrand;
    // Timer objects: used on m_timerStrand only; null once released.
    std::shared_ptr<klasiolib::TransportTimer> m_timers[3];
    std::atomic<bool> m_timersReleased{false};
    // Set by Shutdown: the link said goodbye and may leave its connector for
    // the network side to close.
    std::atomic<bool> m_shutDown{false};
    std::weak_ptr<IpcRouterClock> m_routerClock;
    // Taken at construction: the control centre lives as long as the link.
    std::shared_ptr<Kolmarinth_ManagedDevice::ControlCenterIPCImplementation> m_controlCenter;
};

// Whether the process-wide endpoint exists and reports the network side as
// running; the endpoint is held for the length of the question. Any thread.
bool IsServiceRunning();

}  // namespace klinterprocessbase
