/*
 * Drives one link to the network side through its states, from idle over connecting and
 * authenticating to connected. Connect starts a TCP attempt and blocks on m_connectEvent, while
 * connector events pass through OnConnectorEvent into EventFunction and move the state on. The
 * first DataAvailable starts a challenge exchange, a verified answer starts the Control_InitIPC
 * exchange, and the responses fill m_knownMask until CompleteLink can flush the queue and wake
 * Connect with 1. Failures that may be retried go to Reconnect, which arms a timer whose handler
 * starts a fresh attempt.
 */
#include "ipc/InterProcessBase.h"

#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "app/dispatch/CTimedCallback.h"
#include "app/dispatch/CancelCommandCallbacks.h"
#include "app/environment/ProcessEnvironment.h"
#include "core/identity/ProductVersion.h"
#include "core/io/CIOService.h"
#include "core/io/CTcpProcessConnector.h"
#include "core/logging/Logging.h"
#include "core/system/RootUser.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "crypto/hashes/CMD5Hash.h"
#include "crypto/random/RandomBytes.h"
#include "ipc/InterProcessBaseSignals.h"
#include "ipc/IpcAuthentication.h"
#include "settings/store/Settings.h"

// The endpoint's link to the network side: connecting (TCP, with retries,
// or in the same process), the connector's events, the authentication, the
// handshake with the other processes, and the time-outs of each step.

namespace klinterprocessbase
{
namespace
{

using klhelper::BCommand;
using klhelper::CProcessConnector;
using klhelper::Log;
using klhelper::LogFormat;
namespace control = klhelper::ipccontrol;

// 250 ms between a failed attempt and the next. With m_maxRetries at 3 the fourth Reconnect in a
// row gives up, so at least 3 x 250 = 750 ms of pauses lie before that.
constexpr auto kRetryPause = std::chrono::microseconds(250000);
// 180 s, armed once per Connect before the first attempt, so that the retries inside one call
// share this limit.
constexpr auto kHandshakeLimit = std::chrono::microseconds(180000000);

// Drops the presence indicator in the pair's first member. Where a missing parameter must be told
// from a value, read the pair itself, as ReceivedInitIPCResponse does for kRunningProcesses.
std::uint32_t GetUInt(const BCommand& command, std::uint8_t number)
{
    return command.GetParamUInt(number).second;
}

}  // namespace

// --- connecting --------------------------------------------------------------

bool InterProcessBase::ConnectToService(std::uint16_t port, bool force, bool serviceKnownRunning)
{
    OnStarted();
    if (!force && serviceKnownRunning)
    {
        return false;
    }
    const auto endpoint = GetEndpoint();
    // A missing endpoint takes the same path as a failed connection: the warning below, then
    // false.
    if (endpoint && endpoint->Connect(port, serviceKnownRunning))
    {
        return true;
    }
    Log(serviceKnownRunning ? L"Service is running but IPC connection failed"
                            : L"Service status unknown, IPC connection failed",
        klhelper::LogLevelWarning);
    return false;
}

// Blocks the caller until some other thread sets m_connectEvent. A caller that itself had to
// deliver the connector events or timers would wait for itself.
bool InterProcessBase::Connect(std::uint16_t port, bool serviceKnownRunning)
{
    // Port 0 keeps the stored port: Connect(6000, ...) followed by Connect(0, ...) tries 6000
    // again, unless ReloadIpcPort replaced it in between.
    if (port != 0)
    {
        m_ipcPort = port;
    }
    m_serviceKnownRunning = serviceKnownRunning;
    m_initTimerSeconds = kFirstInitTimerSeconds;
    m_retryCount = 0;
    // Has to come before StartTcpAttempt: a result left from an earlier call would end the wait at
    // once, and a reset after the start could wipe out a quick result of this attempt.
    m_connectEvent.Reset();
    // HandleRetryTimer does nothing unless this is set. It stays set after a success, so a link
    // lost later can still be retried; the failure paths here clear it.
    m_tcpAttemptsAllowed = true;
    ArmTimer(HandshakeTimer, kHandshakeLimit, true);
    if (!StartTcpAttempt())
    {
        m_tcpAttemptsAllowed = false;
        CancelTimers();
        return false;
    }
    // CompleteLink delivers 1. Reconnect delivers 4 once the tries are used up, and an endpoint's
    // failure hooks can end the wait with 4 as well.
    const int result = m_connectEvent.Wait();
    const auto connector = GetConnector();
    if (m_state == StateConnected && m_ownType != ProcessTypeInterface && connector &&
        connector->GetConnectorType() == CProcessConnector::ConnectorTypeTcp)
    {
        connector->SetEnabled(false);
    }
    CancelTimers();
    // Both conditions are needed: the link can drop again between Set(1) and this line, and then
    // the caller must get false and the clean-up below must run.
    const bool connected = result == 1 && m_state == StateConnected;
    if (!connected)
    {
        // The attempt is over: a connector still trying would otherwise race
        // the caller's next Connect.
        m_tcpAttemptsAllowed = false;
        // The connector is taken out of the endpoint before it is closed, so that OnConnectorEvent
        // no longer matches it and events caused by the close are dropped.
        if (const auto left = TakeConnector())
        {
            left->CloseConnection(CProcessConnector::DataAvailable);
        }
        m_state = StateIdle;
    }
    return connected;
}

bool InterProcessBase::StartTcpAttempt()
{
    // What a previous attempt left behind must not leak into this one. A peer bit still standing
    // in m_knownMask, for example, would let the completeness check in ReceivedInitIPCResponse
    // count a process that has not yet answered on the new connector.
    ClearIncomingQueue();
    m_state = StateConnecting;
    m_knownMask = 0;
    auto connector = klhelper::CTcpProcessConnector::Create(MakeEventFunction());
    // Set before StartClient, because OnConnectorEvent discards events whose source is not the
    // current connector. In the other order an early event of this attempt could be lost.
    SetConnector(connector);
    return connector->StartClient(m_ipcPort, m_serviceKnownRunning);
}

// Counts retries, not attempts: Reconnect compares with "greater than", so 3 lets three Reconnect
// calls pass and the fourth reports failure.
void InterProcessBase::SetMaxRetries(std::uint32_t count)
{
    m_maxRetries = count;
}

// Drops the current connector and schedules another attempt. Calls that find no connector do not
// count as a try. Even after reporting 4 the retry timer is armed; it is Connect, once woken, that
// cancels the timers and forbids further attempts.
void InterProcessBase::Reconnect()
{
    if (const auto connector = TakeConnector())
    {
        connector->CloseConnection(CProcessConnector::DataAvailable);
        const std::uint32_t count = ++m_retryCount;
        // Reads the state before it becomes idle below. When an established link is lost, this
        // first call therefore does not report failure, even with m_maxRetries at 0; later calls
        // find the state idle or connecting and do count towards the limit.
        if (count > m_maxRetries && m_state != StateConnected)
        {
            Log(LogFormat(L"InterProcessBase::Reconnect(): no link after %1% tries") % count,
                klhelper::LogLevelWarning);
            m_connectEvent.Set(4);
            m_retryCount = 0;
        }
    }
    m_state = StateIdle;
    // Once the timers are released none may be armed again, so the link then simply stays idle.
    if (!m_timersReleased)
    {
        ArmTimer(RetryTimer, kRetryPause, false);
    }
}

// Replaces the port passed to Connect. StartTcpAttempt reads m_ipcPort afresh, so the new value
// applies from the next attempt on.
void InterProcessBase::ReloadIpcPort()
{
    m_ipcPort = klhelper::Settings::LoadIPCPort(GetSettings());
}

// --- connector events --------------------------------------------------------

klhelper::CProcessConnector::EventFunction InterProcessBase::MakeEventFunction()
{
    // A weak pointer, since the endpoint holds the connector and the connector holds this
    // function: a strong one would close a cycle and neither would be freed. weak_from_this yields
    // an empty pointer until a shared_ptr owns the endpoint, so this must not be called from a
    // constructor.
    std::weak_ptr<InterProcessBase> weak = weak_from_this();
    return
        [weak](std::weak_ptr<CProcessConnector> connector, CProcessConnector::EventFuncError event)
    {
        if (const auto self = weak.lock())
        {
            self->OnConnectorEvent(connector, event);
        }
    };
}

void InterProcessBase::OnConnectorEvent(const std::weak_ptr<CProcessConnector>& connector,
                                        int event)
{
    // A connector that was replaced or released no longer speaks for the link.
    const auto source = connector.lock();
    if (!source || source != GetConnector())
    {
        return;
    }
    EventFunction(event);
}

void InterProcessBase::EventFunction(int event)
{
    switch (event)
    {
        case CProcessConnector::DataAvailable:
            // The same event means different things by state: while connecting, that the peer can
            // be talked to; while authenticating or connected, that commands are waiting. In the
            // idle state it is ignored.
            if (m_state == StateConnecting)
            {
                StartAuthentication();
            }
            else if ((m_state == StateAuthenticating || m_state == StateConnected) &&
                     GetConnector())
            {
                ProcessReceivedCommands();
            }
            break;
        case CProcessConnector::ConnectFailed:
            EventConnectFailed();
            break;
        case CProcessConnector::IOError:
            Log(L"InterProcessBase::EventFunction(): IPC-Connection EventReadFailed",
                klhelper::LogLevelError);
            EventReadFailed();
            // Emitted whether or not linkUp came before, so slots must cope with a loss of a link
            // that was not yet up.
            m_signals->linkLost();
            break;
        case CProcessConnector::ConnectionClosed:
            // With no recorded reason the close counts as unexpected and is retried. With a reason
            // it is final, and commands that arrived before the close are still processed first.
            if (m_disconnectReason == 0)
            {
                Reconnect();
                break;
            }
            if (m_state == StateConnected && GetConnector())
            {
                ProcessReceivedCommands();
            }
            Log(L"InterProcessBase::EventFunction(): IPC-Connection Closed",
                klhelper::LogLevelWarning);
            OnConnectionClosed();
            m_signals->linkLost();
            break;
        case CProcessConnector::ConnectionBroken:
            if (m_state == StateConnected)
            {
                Log(L"InterProcessBase::EventFunction(): DoRetry: EventReadFailed",
                    klhelper::LogLevelError);
                EventReadFailed();
                m_signals->linkLost();
                break;
            }
            // An agent re-reads the port before Reconnect, so that the next attempt goes to the
            // port now in the settings rather than repeating the old one.
            if (IsRunningAsAgent())
            {
                ReloadIpcPort();
            }
            Reconnect();
            break;
        default:
            break;
    }
}

// --- authentication ----------------------------------------------------------

void InterProcessBase::StartAuthentication()
{
    const auto connector = GetConnector();
    if (!connector)
    {
        return;
    }
    // Must change before anything is sent. Were the state still connecting when the peer's answer
    // arrives, EventFunction would start a second authentication instead of processing it.
    m_state = StateAuthenticating;
    connector->SetIPCState(CProcessConnector::IPCStateAuthenticating);
    const klhelper::ByteArray challenge = klencrypt::CreateRandomBytes(kChallengeLength);
    // The hash state after the challenge is kept rather than the challenge itself; ReceivedIPCAuth
    // hands it to VerifyLinkDigest. It is stored on the connector before the send, as the answer
    // cannot be checked without it.
    auto state = std::make_shared<klhelper::CMD5Hash>();
    state->Update(challenge.GetData(), kChallengeLength);
    connector->SetAuthChallenge(state);
    BCommand auth(Control_IPCAuth, ClassControl, nullptr);
    auth.AddParam(kParamChallenge, challenge.GetData(),
                  static_cast<std::int32_t>(kChallengeLength));
    connector->SendBCommand(auth);
    ArmInitTimer();
}

// Expects the peer's digest and the peer's own challenge in one command. The digest is checked
// first, and the peer's challenge is answered just when that check passed; a failure drops the
// connector.
void InterProcessBase::ReceivedIPCAuth(const BCommand& command)
{
    const auto connector = GetConnector();
    if (!connector)
    {
        return;
    }
    // Accepts one authentication per connector: success sets its state to connected below, so a
    // second Control_IPCAuth on the same connector ends here and drops it.
    if (connector->GetIPCState() != CProcessConnector::IPCStateAuthenticating)
    {
        Log(LogFormat(L"InterProcessBase::Received_IPCAuth() invalid state %1%") %
                connector->GetIPCState(),
            klhelper::LogLevelError);
        DropConnector();
        return;
    }
    const klhelper::IpcAuthenticationConstants constants =
        klhelper::Settings::LoadIpcAuthentication(GetSettings());
    const auto challengeState = connector->GetAuthChallenge();
    if (!challengeState || !VerifyLinkDigest(*challengeState, constants.a, command))
    {
        Log(L"InterProcessBase::Received_IPCAuth() invalid response", klhelper::LogLevelError);
        DropConnector();
        return;
    }
    const klhelper::ByteArrayTuple peerChallenge = command.GetParam(kParamChallenge);
    const auto digest = LinkDigest(peerChallenge.Data(), peerChallenge.Length(), constants.b);
    BCommand answer(Control_IPCAuth, ClassControl, nullptr);
    answer.AddParam(kParamDigest, digest.data(), static_cast<std::int32_t>(digest.size()));
    connector->SendBCommand(answer);
    // This is the connector's state, not the endpoint's. m_state stays at authenticating until
    // CompleteLink, which is why the init time-out still applies during the Control_InitIPC
    // exchange.
    connector->SetIPCState(CProcessConnector::IPCStateConnected);

    BCommand init(Control_InitIPC, ClassControl, nullptr);
    FillInitIPC(init);
    SendCommand(init, ProcessTypeNetwork | GetProcessMask(false));
}

// Holds the fields common to the endpoints. An override calls this first and then appends its own,
// as InterProcessGUI does.
void InterProcessBase::FillInitIPC(BCommand& command)
{
    namespace init = control::initipc;
    command.AddParamUInt(init::kProcessId, static_cast<std::uint32_t>(::getpid()));
    command.AddParamUInt(init::kProcessType, static_cast<std::uint32_t>(m_ownType));
    klhelper::AddParamUInt8(command, init::kRunsAsRoot, klhelper::IsRootUser());
    klhelper::AddParamUInt8(command, init::kFlag, false);
    command.AddParam(init::kMajorVersion, std::wstring(klhelper::kMajorVersionText));
    command.AddParam(init::kMinorVersion, std::wstring(klhelper::kMinorVersionText));
    command.AddParam(init::kBuildNumber, std::wstring(klhelper::kBuildNumberText));
    // The real user id fills the session parameter here.
    command.AddParamUInt(ParamOsSession, static_cast<std::uint32_t>(::getuid()));
}

// --- handshake with the other processes --------------------------------------

void InterProcessBase::ReceivedInitIPC(const BCommand& command)
{
    namespace init = control::initipc;
    const std::uint32_t type = GetUInt(command, init::kProcessType);
    // Process types are used as bits, so a repeated command from the same type changes nothing in
    // the mask.
    m_knownMask |= type;
    Log(LogFormat(L"Received Control_InitIPC processtype=%1%") % type, klhelper::LogLevelInfo);
    {
        // The lock ends before the hooks and the signal below. std::mutex is not recursive, so a
        // slot that reached ForgetPeer with it held would deadlock.
        std::lock_guard<std::mutex> lock(m_peerMutex);
        m_peers[type] = PeerInfo{GetUInt(command, init::kProcessId),
                                 command.GetParamBool(init::kRunsAsRoot).second,
                                 command.GetParamBool(init::kFlag).second};
    }
    // The connector leads to the network process, so its id and type are taken from that process
    // alone; other peers' commands leave the connector's data as it is.
    if (type == ProcessTypeNetwork)
    {
        if (const auto connector = GetConnector())
        {
            connector->SetProcessID(static_cast<std::int32_t>(GetUInt(command, init::kProcessId)));
            connector->SetProcessType(static_cast<std::int32_t>(type));
        }
    }
    if (type == ProcessTypeDesktop)
    {
        OnDesktopProcessConnected();
    }
    SendInitIPCResponse(type);
    m_signals->processConnected(static_cast<int>(type));
}

// Carries no kRunningProcesses. A receiver running ReceivedInitIPCResponse therefore keeps the
// mask it already has.
void InterProcessBase::SendInitIPCResponse(std::uint32_t peerType)
{
    BCommand response(Control_InitIPC_Response, ClassControl, nullptr);
    namespace answer = control::initipcresponse;
    response.AddParamUInt(answer::kRevision, kProtocolRevision);
    response.AddParamUInt(answer::kProcessType, static_cast<std::uint32_t>(m_ownType));
    response.AddParamUInt(answer::kProcessId, static_cast<std::uint32_t>(::getpid()));
    klhelper::AddParamUInt8(response, answer::kRunsAsRoot, klhelper::IsRootUser());
    response.AddParam(answer::kMajorVersion, std::wstring(klhelper::kMajorVersionText));
    response.AddParam(answer::kMinorVersion, std::wstring(klhelper::kMinorVersionText));
    response.AddParam(answer::kBuildNumber, std::wstring(klhelper::kBuildNumberText));
    SendCommand(response, peerType);
}

void InterProcessBase::ReceivedInitIPCResponse(const BCommand& command)
{
    // Held to the end, CompleteLink included. HandleTimer merely tries this lock and re-arms its
    // timer if it fails, so a step time-out does not tear down a link that is just being
    // completed.
    std::lock_guard<std::mutex> connectLock(m_connectMutex);
    namespace answer = control::initipcresponse;
    const std::uint32_t type = GetUInt(command, answer::kProcessType);
    m_knownMask |= type;
    {
        std::lock_guard<std::mutex> lock(m_peerMutex);
        m_peers[type] = PeerInfo{GetUInt(command, answer::kProcessId),
                                 command.GetParamBool(answer::kRunsAsRoot).second,
                                 command.GetParamBool(answer::kFlag).second};
    }
    Log(LogFormat(L"Received Control_InitIPC_Response processtype=%1%") % type,
        klhelper::LogLevelInfo);
    const auto running = command.GetParamUInt(answer::kRunningProcesses);
    if (running.first != 0)
    {
        m_runningMask = running.second;
        Log(LogFormat(L"Received Control_InitIPC_Response runningProcesses=%1%") % running.second,
            klhelper::LogLevelInfo);
    }
    if (type == ProcessTypeNetwork)
    {
        if (const auto connector = GetConnector())
        {
            connector->SetProcessID(
                static_cast<std::int32_t>(GetUInt(command, answer::kProcessId)));
            connector->SetProcessType(static_cast<std::int32_t>(type));
        }
        // This hook runs with m_connectMutex held and possibly before the link is complete, so an
        // override must not block; InterProcessGUI moves its work to a thread.
        OnServiceInitialized();
        OnServiceFlag(command.GetParamBool(answer::kStartedByService).second);
    }
    if (type == ProcessTypeDesktop)
    {
        OnDesktopProcessConnected();
    }
    // Read once, so that the comparison and the log use the same value. The masks must be equal,
    // not just overlap: with 7 running, own type 1 and known 2, 1|2 = 3 returns; after type 4
    // answers, 1|2|4 = 7 completes. Once connected, later responses stop here and do not complete
    // the link twice.
    const std::uint32_t runningMask = m_runningMask;
    if (m_state == StateConnected || runningMask == 0 ||
        runningMask != (static_cast<std::uint32_t>(m_ownType) | m_knownMask))
    {
        return;
    }
    Log(LogFormat(L"Control_InitIPC_Response: all processes %1% completely initialized") %
            runningMask,
        klhelper::LogLevelInfo);
    CompleteLink();
}

void InterProcessBase::CompleteLink()
{
    // Clears what the last loss left, so that the next one starts with the full number of retries.
    m_reconnectAfterReadFailure = false;
    m_retryCount = 0;
    CancelTimers();
    {
        // The state becomes 3 only after the queue went out, under the queue's
        // lock: a sender that sees state 3 cannot overtake a queued command.
        std::lock_guard<std::mutex> lock(m_outgoingMutex);
        if (!m_outgoing.empty())
        {
            Log(LogFormat(L"InterProcess: Sending %1% queued command(s).") % m_outgoing.size(),
                klhelper::LogLevelVerbose);
            const auto connector = GetConnector();
            // Without a connector nothing is sent and the commands stay queued, though the state
            // still changes.
            while (!m_outgoing.empty() && connector)
            {
                connector->SendBCommand(m_outgoing.front());
                m_outgoing.pop_front();
            }
        }
        m_state = StateConnected;
    }
    if (const auto connector = GetConnector())
    {
        ApplyLogSettings(connector->GetConnectorType());
    }
    m_signals->linkUp();
    // Comes after the state change, because Connect accepts 1 only together with StateConnected.
    // The linkUp slots have already run when the caller wakes.
    m_connectEvent.Set(1);
    {
        std::lock_guard<std::mutex> lock(m_processingMutex);
        if (m_processingEnabled && !m_incoming.empty())
        {
            std::weak_ptr<InterProcessBase> weak = weak_from_this();
            // Posted rather than called, since this method can run with m_connectMutex held and
            // command handlers should not run inside it.
            boost::asio::post(*klhelper::CIOService::Instance(),
                              [weak]
                              {
                                  if (const auto self = weak.lock())
                                  {
                                      self->ProcessQueuedCommands();
                                  }
                              });
        }
    }
    OnLinkEstablished();
    BCommand connected(Control_IPC_Connected, ClassControl, nullptr);
    SendCommand(connected, ProcessTypeNetwork);
}

void InterProcessBase::ReceivedDisconnectIPC(const BCommand& command)
{
    const std::uint32_t type = GetUInt(command, control::disconnectipc::kProcessType);
    Log(LogFormat(L"Received Control_DisconnectIPC processtype=%1%") % type,
        klhelper::LogLevelInfo);
    ForgetPeer(type);
}

// Clears the type's bit, for example 7 & ~4 = 3, so that the process has to answer again before it
// counts as known. Type 0 clears nothing and returns.
void InterProcessBase::ForgetPeer(std::uint32_t processType)
{
    m_knownMask &= ~processType;
    if (processType == 0)
    {
        return;
    }
    // The answers awaited from that process will not come: both the
    // process-wide registry and this endpoint's own hold such entries.
    klclientbase::CancelCommandCallbacks(processType);
    klclientbase::CancelCommandCallbacks(*m_responseCallbacks, processType);
    std::lock_guard<std::mutex> lock(m_peerMutex);
    const auto found = m_peers.find(processType);
    if (found != m_peers.end())
    {
        // The entry stays in the map with its last flags; a process id of 0 marks the peer as
        // gone.
        found->second.processId = 0;
    }
}

// --- the link's time-outs ----------------------------------------------------

void InterProcessBase::ArmInitTimer()
{
    const auto connector = GetConnector();
    // An in-process link gets no step time-out, so a wait for it ends by an event alone.
    if (connector && connector->GetConnectorType() == CProcessConnector::ConnectorTypeInProcess)
    {
        return;
    }
    ArmTimer(InitTimer, std::chrono::seconds(m_initTimerSeconds.load()), false);
}

void InterProcessBase::HandleTimer(bool overall)
{
    const auto connector = GetConnector();
    if (connector)
    {
        Log(LogFormat(L"InterProcessBase::HandleTimer: Init-IPC timed out (state: %1%, send: %2%, "
                      L"rec: %3%)") %
                m_state.load() % connector->GetBytesSent() % connector->GetBytesReceived(),
            klhelper::LogLevelError);
    }
    else
    {
        Log(LogFormat(L"InterProcessBase::HandleTimer: Init-IPC timed out (state: %1%)") %
                m_state.load(),
            klhelper::LogLevelError);
    }
    std::unique_lock<std::mutex> connectLock(m_connectMutex, std::try_to_lock);
    if (!overall && m_serviceKnownRunning)
    {
        if (!connectLock.owns_lock())
        {
            ArmInitTimer();
            return;
        }
        // Checked again under the lock, as the link may have been completed between the timer
        // firing and this point.
        if (m_state != StateConnected)
        {
            // Each time-out lengthens the next wait up to the cap. Were the first value 10, the
            // step 5 and the cap 20, the waits would be 10, 15, 20, 20.
            m_initTimerSeconds =
                std::min(m_initTimerSeconds.load() + kInitTimerStepSeconds, kMaxInitTimerSeconds);
            connectLock.unlock();
            Reconnect();
        }
        return;
    }
    if (connector && connector->GetConnectorType() != CProcessConnector::ConnectorTypeInProcess &&
        m_state == StateAuthenticating)
    {
        connectLock.unlock();
        DropConnector();
    }
}

void InterProcessBase::HandleRetryTimer()
{
    // Catches a retry that was already under way when Connect gave up and cancelled the timers.
    if (!m_tcpAttemptsAllowed)
    {
        return;
    }
    Log(L"InterProcessBase::HandleRetryTimer(): Retrying TCP communication",
        klhelper::LogLevelWarning);
    if (!StartTcpAttempt())
    {
        // An attempt that cannot even start counts as a failed try; Reconnect arms the timer
        // again, which forms the retry loop.
        Reconnect();
    }
}

}  // namespace klinterprocessbase
