#include "ipc/InterProcessBase.h"

#include <unistd.h>

#include <shared_mutex>

#include <boost/signals2/signal.hpp>
#include <boost/system/error_code.hpp>

#include "app/dispatch/CTimedCallback.h"
#include "app/dispatch/CancelCommandCallbacks.h"
#include "app/environment/ProcessEnvironment.h"
#include "core/identity/ProductVersion.h"
#include "core/io/CIOService.h"
#include "core/io/CTcpProcessConnector.h"
#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "core/system/RootUser.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "crypto/hashes/CMD5Hash.h"
#include "crypto/random/RandomBytes.h"
#include "ipc/IpcAuthentication.h"
#include "ipc/dispatch/IpcRouterClock.h"
#include "ipc/manageddevice/ControlCenterIPCImplementation.h"
#include "platform/process/SharedSlot.h"
#include "settings/store/Settings.h"
#include "transport/base/TransportTimer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace klinterprocessbase
{
namespace
{

using klhelper::BCommand;
using klhelper::CProcessConnector;
using klhelper::Log;
using klhelper::LogFormat;
namespace control = klhelper::ipccontrol;

constexpr auto kRetryPause = std::chrono::microseconds(250000);
constexpr auto kHandshakeLimit = std::chrono::microseconds(180000000);

klplatform::SharedSlot<InterProcessBase> g_endpoint;
// Timer handlers take it shared without waiting; ShutdownIPC exclusively.
std::shared_timed_mutex g_lifetimeLock;
std::mutex g_shutdownMutex;
bool g_shutDown = false;

std::uint32_t GetUInt(const BCommand& command, std::uint8_t number)
{
    return command.GetParamUInt(number).second;
}

}  // namespace

class InterProcessBase::Signals
{
public:
    boost::signals2::signal<void()> linkUp;
    boost::signals2::signal<void()> linkLost;
    boost::signals2::signal<void(int)> processConnected;
};

InterProcessBase::InterProcessBase(int ownType, std::shared_ptr<klhelper::ISettings> settings)
    : m_ownType(ownType),
      m_signals(std::make_unique<Signals>()),
      m_ipcPort(klhelper::Settings::LoadIPCPort(settings)),
      m_responseCallbacks(std::make_unique<klclientbase::CTimedCallback>()),
      m_settings(settings),
      m_generalStrand(std::make_shared<klhelper::IOStrand>()),
      m_voiceStrand(std::make_shared<klhelper::IOStrand>()),
      m_timerStrand(std::make_shared<klhelper::IOStrand>())
{
    m_controlCenter = Kolmarinth_ManagedDevice::GetControlCenterIPC();
    for (auto& timer : m_timers)
    {
        timer = std::make_shared<klasiolib::TransportTimer>(*m_timerStrand);
    }
}

InterProcessBase::~InterProcessBase()
{
    if (m_shutDown)
    {
        // The goodbye went out; the network side's close may simply not have
        // come yet.
        if (const auto connector = TakeConnector())
        {
            connector->CloseConnection(CProcessConnector::DataAvailable);
        }
    }
    else if (KillNetworkConnector())
    {
        Log(L"IPC deleted without calling ShutdownIPC", klhelper::LogLevelCritical);
    }
    if (!m_timersReleased)
    {
        Log(L"IPC deleted but thread or timer still alive", klhelper::LogLevelCritical);
    }
    m_responseCallbacks->Stop();
    // The timers belong to the timer strand; their last references go there
    // so that no timer is destroyed while its strand runs it.
    auto timers = std::make_shared<std::vector<std::shared_ptr<klasiolib::TransportTimer>>>();
    for (auto& timer : m_timers)
    {
        if (timer)
        {
            timers->push_back(std::move(timer));
        }
    }
    if (!timers->empty())
    {
        m_timerStrand->Post([timers] { timers->clear(); });
    }
}

// --- sending ---------------------------------------------------------------

std::uint32_t InterProcessBase::SendCommand(BCommand& command, std::uint32_t targetMask,
                                            ResponseFunction callback, int timeoutSeconds,
                                            bool onlyToKnown)
{
    if (onlyToKnown && (targetMask & m_knownMask) == 0)
    {
        if (callback)
        {
            callback(BCommand(), klclientbase::CBCommandCallback::CallbackCancelled);
        }
        return 0;
    }
    std::uint32_t commandId = GetUInt(command, BCommand::kParamCommandId);
    if (commandId == 0)
    {
        commandId = BCommand::NewCommandID();
        command.AddParamUInt(BCommand::kParamCommandId, commandId);
    }
    command.AddParamUInt(ParamSenderType, static_cast<std::uint32_t>(m_ownType));
    if (callback)
    {
        auto pending =
            std::make_shared<klclientbase::CBCommandCallback>(std::move(callback), targetMask);
        m_responseCallbacks->Add(klclientbase::kIpcCallbackGroup,
                                 static_cast<std::int32_t>(commandId), pending, timeoutSeconds);
    }
    const std::uint32_t ownBit = static_cast<std::uint32_t>(m_ownType);
    if ((targetMask & ownBit) != 0)
    {
        ProcessCommand(std::make_shared<BCommand>(command), false);
        targetMask &= ~ownBit;
    }
    if (targetMask == 0)
    {
        return commandId;
    }
    command.AddParamUInt(ParamTargetMask, targetMask);

    const auto connector = GetConnector();
    const bool isInitIPC =
        GetCommandClass(command) == ClassControl && command.GetCommandType() == Control_InitIPC;
    if (connector && (m_state == StateConnected || (m_state == StateAuthenticating && isInitIPC)))
    {
        connector->SendBCommand(command);
        return commandId;
    }
    std::lock_guard<std::mutex> lock(m_outgoingMutex);
    const auto current = GetConnector();
    if (m_state == StateConnected && current)
    {
        current->SendBCommand(command);
    }
    else
    {
        m_outgoing.push_back(command);
    }
    return commandId;
}

void InterProcessBase::SendCommand(const BCommand& command, std::uint32_t destinationMask)
{
    BCommand copy(command);
    SendCommand(copy, destinationMask);
}

std::uint32_t InterProcessBase::SendCommandWithResponse(const BCommand& command,
                                                        std::uint32_t destinationMask,
                                                        ResponseCallback callback,
                                                        std::uint32_t timeoutSeconds)
{
    ResponseFunction response;
    if (callback)
    {
        response =
            [callback = std::move(callback)](
                const BCommand& answer, klclientbase::CBCommandCallback::ECallbackResult result)
        {
            switch (result)
            {
                case klclientbase::CBCommandCallback::CallbackAnswered:
                    callback(answer, ResponseAnswered);
                    break;
                case klclientbase::CBCommandCallback::CallbackTimedOut:
                    callback(answer, ResponseTimedOut);
                    break;
                default:
                    callback(answer, ResponseCancelled);
                    break;
            }
        };
    }
    BCommand copy(command);
    return SendCommand(copy, destinationMask, std::move(response),
                       static_cast<int>(timeoutSeconds));
}

bool InterProcessBase::WriteToConnector(const BCommand& command)
{
    const auto connector = GetConnector();
    return connector && connector->SendBCommand(command);
}

// --- connecting --------------------------------------------------------------

bool InterProcessBase::ConnectToService(std::uint16_t port, bool force, bool serviceKnownRunning)
{
    OnStarted();
    if (!force && serviceKnownRunning)
    {
        return false;
    }
    const auto endpoint = GetEndpoint();
    if (endpoint && endpoint->Connect(port, serviceKnownRunning))
    {
        return true;
    }
    Log(serviceKnownRunning ? L"Service is running but IPC connection failed"
                            : L"Service status unknown, IPC connection failed",
        klhelper::LogLevelWarning);
    return false;
}

bool InterProcessBase::Connect(std::uint16_t port, bool serviceKnownRunning)
{
    if (port != 0)
    {
        m_ipcPort = port;
    }
    m_serviceKnownRunning = serviceKnownRunning;
    m_initTimerSeconds = kFirstInitTimerSeconds;
    m_retryCount = 0;
    m_connectEvent.Reset();
    m_tcpAttemptsAllowed = true;
    ArmTimer(HandshakeTimer, kHandshakeLimit, true);
    if (!StartTcpAttempt())
    {
        m_tcpAttemptsAllowed = false;
        CancelTimers();
        return false;
    }
    const int result = m_connectEvent.Wait();
    const auto connector = GetConnector();
    if (m_state == StateConnected && m_ownType != ProcessTypeInterface && connector &&
        connector->GetConnectorType() == CProcessConnector::ConnectorTypeTcp)
    {
        connector->SetEnabled(false);
    }
    CancelTimers();
    const bool connected = result == 1 && m_state == StateConnected;
    if (!connected)
    {
        // The attempt is over: a connector still trying would otherwise race
        // the caller's next Connect.
        m_tcpAttemptsAllowed = false;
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
    ClearIncomingQueue();
    m_state = StateConnecting;
    m_knownMask = 0;
    auto connector = klhelper::CTcpProcessConnector::Create(MakeEventFunction());
    SetConnector(connector);
    return connector->StartClient(m_ipcPort, m_serviceKnownRunning);
}

void InterProcessBase::SetMaxRetries(std::uint32_t count)
{
    m_maxRetries = count;
}

void InterProcessBase::Reconnect()
{
    if (const auto connector = TakeConnector())
    {
        connector->CloseConnection(CProcessConnector::DataAvailable);
        const std::uint32_t count = ++m_retryCount;
        if (count > m_maxRetries && m_state != StateConnected)
        {
            Log(LogFormat(L"InterProcessBase::Reconnect(): no link after %1% tries") % count,
                klhelper::LogLevelWarning);
            m_connectEvent.Set(4);
            m_retryCount = 0;
        }
    }
    m_state = StateIdle;
    if (!m_timersReleased)
    {
        ArmTimer(RetryTimer, kRetryPause, false);
    }
}

void InterProcessBase::ReloadIpcPort()
{
    m_ipcPort = klhelper::Settings::LoadIPCPort(GetSettings());
}

// --- connector events --------------------------------------------------------

klhelper::CProcessConnector::EventFunction InterProcessBase::MakeEventFunction()
{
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
            m_signals->linkLost();
            break;
        case CProcessConnector::ConnectionClosed:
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
    m_state = StateAuthenticating;
    connector->SetIPCState(CProcessConnector::IPCStateAuthenticating);
    const klhelper::ByteArray challenge = klencrypt::CreateRandomBytes(kChallengeLength);
    auto state = std::make_shared<klhelper::CMD5Hash>();
    state->Update(challenge.GetData(), kChallengeLength);
    connector->SetAuthChallenge(state);
    BCommand auth(Control_IPCAuth, ClassControl, nullptr);
    auth.AddParam(kParamChallenge, challenge.GetData(),
                  static_cast<std::int32_t>(kChallengeLength));
    connector->SendBCommand(auth);
    ArmInitTimer();
}

void InterProcessBase::ReceivedIPCAuth(const BCommand& command)
{
    const auto connector = GetConnector();
    if (!connector)
    {
        return;
    }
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
    connector->SetIPCState(CProcessConnector::IPCStateConnected);

    BCommand init(Control_InitIPC, ClassControl, nullptr);
    FillInitIPC(init);
    SendCommand(init, ProcessTypeNetwork | GetProcessMask(false));
}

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
    command.AddParamUInt(ParamOsSession, static_cast<std::uint32_t>(::getuid()));
}

// --- handshake with the other processes --------------------------------------

void InterProcessBase::ReceivedInitIPC(const BCommand& command)
{
    namespace init = control::initipc;
    const std::uint32_t type = GetUInt(command, init::kProcessType);
    m_knownMask |= type;
    Log(LogFormat(L"Received Control_InitIPC processtype=%1%") % type, klhelper::LogLevelInfo);
    {
        std::lock_guard<std::mutex> lock(m_peerMutex);
        m_peers[type] = PeerInfo{GetUInt(command, init::kProcessId),
                                 command.GetParamBool(init::kRunsAsRoot).second,
                                 command.GetParamBool(init::kFlag).second};
    }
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
        OnServiceInitialized();
        OnServiceFlag(command.GetParamBool(answer::kStartedByService).second);
    }
    if (type == ProcessTypeDesktop)
    {
        OnDesktopProcessConnected();
    }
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
    m_connectEvent.Set(1);
    {
        std::lock_guard<std::mutex> lock(m_processingMutex);
        if (m_processingEnabled && !m_incoming.empty())
        {
            std::weak_ptr<InterProcessBase> weak = weak_from_this();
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
        found->second.processId = 0;
    }
}

// --- receiving ---------------------------------------------------------------

klhelper::IOStrand& InterProcessBase::StrandFor(const BCommand& command)
{
    return IsVoiceCommand(command) ? *m_voiceStrand : *m_generalStrand;
}

void InterProcessBase::ProcessReceivedCommands()
{
    std::unique_lock<std::mutex> lock(m_processingMutex);
    for (;;)
    {
        const auto connector = GetConnector();
        if (!connector)
        {
            return;
        }
        std::shared_ptr<BCommand> command = connector->ReadBCommand();
        if (!command)
        {
            return;
        }
        if ((m_state != StateConnected || !m_processingEnabled) && !IsExemptFromHolding(*command))
        {
            m_incoming.push_back(std::move(command));
            continue;
        }
        lock.unlock();
        std::weak_ptr<InterProcessBase> weak = weak_from_this();
        StrandFor(*command).Post(
            [weak, command]
            {
                if (const auto self = weak.lock())
                {
                    self->ProcessCommand(command, true);
                }
            });
        lock.lock();
        if (m_disableRequested)
        {
            m_processingEnabled = false;
        }
    }
}

void InterProcessBase::ProcessCommand(const std::shared_ptr<BCommand>& command, bool fromLink)
{
    const std::uint8_t commandClass = GetCommandClass(*command);
    const auto connector = fromLink ? GetConnector() : nullptr;
    if (connector && connector->GetIPCState() != CProcessConnector::IPCStateConnected)
    {
        if (commandClass != ClassControl || command->GetCommandType() != Control_IPCAuth)
        {
            Log(LogFormat(L"InterProcessBase::ProcessCommand expected Control_IPCAuth, received "
                          L"CC=%1% CT=%2%, state=%3%") %
                    static_cast<int>(commandClass) % static_cast<int>(command->GetCommandType()) %
                    connector->GetIPCState(),
                klhelper::LogLevelError);
            DropConnector();
            return;
        }
        if (connector->GetConnectorType() == CProcessConnector::ConnectorTypeTcp)
        {
            m_serviceKnownRunning = true;
        }
        ReceivedIPCAuth(*command);
        return;
    }

    auto replyTo = command->GetParamUInt(BCommand::kParamRequestId);
    if (replyTo.first == 0 && commandClass == ClassBuddy)
    {
        replyTo = command->GetParamUInt(BCommand::kParamCommandId);
    }
    if (replyTo.first != 0 && replyTo.second != 0)
    {
        const auto pending = m_responseCallbacks->Take(klclientbase::kIpcCallbackGroup,
                                                       static_cast<std::int32_t>(replyTo.second));
        if (const auto callback =
                std::dynamic_pointer_cast<klclientbase::CBCommandCallback>(pending))
        {
            callback->Call(*command);
            if (!command->GetParamBool(ParamDispatchReplyToo).second)
            {
                return;
            }
        }
    }
    DispatchByClass(command);
}

void InterProcessBase::DispatchByClass(const std::shared_ptr<BCommand>& command)
{
    switch (GetCommandClass(*command))
    {
        case ClassControl:
            ProcessControlCommand(command);
            break;
        case ClassSessionManager:
            ProcessSessionManagerCommand(command);
            break;
        case ClassBuddy:
            ProcessBuddyCommand(command);
            break;
        case ClassSession:
        case ClassSessionSecond:
            ProcessSessionCommand(command);
            break;
        case ClassMeeting:
            ProcessMeetingCommand(command);
            break;
        case ClassWakeup:
            ProcessWakeupCommand(command);
            break;
        default:
            break;
    }
}

void InterProcessBase::ProcessControlCommand(const std::shared_ptr<BCommand>& command)
{
    switch (command->GetCommandType())
    {
        case Control_InitIPC:
            ReceivedInitIPC(*command);
            break;
        case Control_InitIPC_Response:
            Log(L"InterProcessBase::ProcessControlCommand(): InitIPC_Response must be handled by "
                L"child "
                L"classes",
                klhelper::LogLevelError);
            break;
        case Control_TerminateProcess:
        {
            {
                std::lock_guard<std::mutex> lock(m_terminateMutex);
                m_terminateRequested = 1;
            }
            Log(L"Received Control_TerminateProcess", klhelper::LogLevelInfo);
            int none = 0;
            m_disconnectReason.compare_exchange_strong(none, ReasonTerminatedByNetwork);
            TerminateProcess();
            break;
        }
        case Control_DisconnectIPC:
            ReceivedDisconnectIPC(*command);
            break;
        case Control_Echo:
            if (command->GetParamBool(control::echo::kIsAnswer).second)
            {
                m_echoEvent.Set(1);
            }
            break;
        case Control_ManagedDevice:
            ReceivedManagedDeviceCommand(*command);
            break;
        case Control_RouterTime:
            if (const auto clock = m_routerClock.lock())
            {
                clock->ReceviedRouterTime(*command);
            }
            else
            {
                Log(L"InterProcessBase::Receive_RouterTime() No clock.", klhelper::LogLevelWarning);
            }
            break;
        default:
            Log(LogFormat(L"InterProcessBase::ProcessControlCommand Command %1% not handled") %
                    static_cast<int>(command->GetCommandType()),
                klhelper::LogLevelError);
            break;
    }
}

void InterProcessBase::ReceivedManagedDeviceCommand(const BCommand& command)
{
    m_controlCenter->HandleIpcCommand(command);
}

// --- the processing switch ---------------------------------------------------

void InterProcessBase::EnableCommandProcessing(bool enable)
{
    if (!enable)
    {
        std::unique_lock<std::mutex> lock(m_processingMutex, std::try_to_lock);
        if (lock.owns_lock())
        {
            m_processingEnabled = false;
        }
        else
        {
            // A dispatch holds the mutex; the receive loop disables processing
            // after the command it is handing on.
            m_disableRequested = true;
        }
        return;
    }
    std::weak_ptr<InterProcessBase> weak = weak_from_this();
    auto work = [weak]
    {
        if (const auto self = weak.lock())
        {
            self->ProcessQueuedCommands();
        }
    };
    const auto connector = GetConnector();
    const auto strand = connector ? connector->GetStrand() : nullptr;
    if (strand)
    {
        strand->Post(work);
        return;
    }
    Log(L"Unsafe processing of queued commands.", klhelper::LogLevelCritical);
    boost::asio::post(*klhelper::CIOService::Instance(), work);
}

void InterProcessBase::ProcessQueuedCommands()
{
    std::unique_lock<std::mutex> lock(m_processingMutex);
    if (!m_incoming.empty())
    {
        Log(LogFormat(L"InterProcessBase: Processing %1% commands") % m_incoming.size(),
            klhelper::LogLevelVerbose);
    }
    while (!m_incoming.empty())
    {
        std::shared_ptr<BCommand> command = std::move(m_incoming.front());
        m_incoming.pop_front();
        lock.unlock();
        ProcessCommand(command, true);
        lock.lock();
    }
    m_processingEnabled = true;
    m_queueDrainedEvent.Set(1);
}

bool InterProcessBase::WaitQueueDrained(klhelper::CEvent::Timeout timeout)
{
    return m_queueDrainedEvent.Wait(timeout) == 1;
}

void InterProcessBase::ClearIncomingQueue()
{
    std::lock_guard<std::mutex> lock(m_processingMutex);
    m_incoming.clear();
}

// --- leaving -----------------------------------------------------------------

void InterProcessBase::Shutdown(int reason)
{
    m_shutDown = true;
    Disconnect(reason);
    OnShutdown();
}

void InterProcessBase::Disconnect(int reason)
{
    m_responseCallbacks->Stop();
    m_tcpAttemptsAllowed = false;
    ReleaseTimers();
    int none = 0;
    m_disconnectReason.compare_exchange_strong(none, reason);
    const auto connector = GetConnector();
    if (connector && m_state == StateConnected)
    {
        BCommand disconnect(Control_DisconnectIPC, ClassControl, nullptr);
        namespace fields = control::disconnectipc;
        disconnect.AddParamUInt(fields::kReason,
                                static_cast<std::uint32_t>(m_disconnectReason.load()));
        if (const wchar_t* name = GetDisconnectReasonName(reason))
        {
            disconnect.AddParam(fields::kReasonName, std::wstring(name));
        }
        disconnect.AddParamUInt(fields::kProcessType, static_cast<std::uint32_t>(m_ownType));
        // The connector stays open: the network side closes it, or
        // KillNetworkConnector does.
        SendCommand(disconnect, ProcessTypeNetwork);
        return;
    }
    m_state = StateIdle;
    if (const auto taken = TakeConnector())
    {
        taken->CloseConnection(CProcessConnector::DataAvailable);
    }
    // A start-up still waiting for this link would otherwise wait for good
    // (the in-process link has no timer that ends it).
    m_connectEvent.Set(4);
}

void InterProcessBase::OnConnectionClosed()
{
    if (const auto connector = TakeConnector())
    {
        connector->CloseConnection(CProcessConnector::DataAvailable);
    }
    m_state = StateIdle;
}

void InterProcessBase::DropConnector()
{
    if (const auto connector = TakeConnector())
    {
        connector->CloseConnection(CProcessConnector::DataAvailable);
    }
    EventConnectFailed();
}

bool InterProcessBase::KillNetworkConnector()
{
    const auto connector = TakeConnector();
    if (!connector)
    {
        return false;
    }
    Log(L"InterProcessBase::KillNetworkConnector(): m_NetworkConnector is not NULL. "
        L"EventFuncError_Closed not received",
        klhelper::LogLevelWarning);
    connector->CloseConnection(CProcessConnector::DataAvailable);
    return true;
}

void InterProcessBase::ShutdownIPC(int reason)
{
    std::unique_lock<std::mutex> once(g_shutdownMutex, std::try_to_lock);
    if (!once.owns_lock())
    {
        return;
    }
    std::unique_lock<std::shared_timed_mutex> lifetime(g_lifetimeLock);
    const auto endpoint = GetEndpoint();
    if (endpoint && !g_shutDown)
    {
        endpoint->Shutdown(reason);
    }
    g_shutDown = true;
}

std::shared_ptr<InterProcessBase> InterProcessBase::GetEndpoint()
{
    return g_endpoint.Get();
}

void InterProcessBase::SetEndpoint(std::shared_ptr<InterProcessBase> endpoint)
{
    g_endpoint.Set(endpoint);
    klshared::SetSettingsIpcEndpoint(std::move(endpoint));
}

// --- fields ------------------------------------------------------------------

std::shared_ptr<CProcessConnector> InterProcessBase::GetConnector() const
{
    return std::atomic_load(&m_connector);
}

void InterProcessBase::SetConnector(std::shared_ptr<CProcessConnector> connector)
{
    const auto previous = std::atomic_exchange(&m_connector, std::move(connector));
    if (previous)
    {
        previous->CloseConnection(CProcessConnector::DataAvailable);
    }
}

std::shared_ptr<CProcessConnector> InterProcessBase::TakeConnector()
{
    return std::atomic_exchange(&m_connector, std::shared_ptr<CProcessConnector>());
}

std::uint32_t InterProcessBase::GetProcessMask(bool connectedOnly) const
{
    if (connectedOnly)
    {
        return m_knownMask & ~static_cast<std::uint32_t>(ProcessTypeNetwork);
    }
    return kAllProcessTypes & ~static_cast<std::uint32_t>(ProcessTypeNetwork) &
           ~static_cast<std::uint32_t>(m_ownType);
}

InterProcessBase::PeerInfo InterProcessBase::GetPeerInfo(std::uint32_t processType) const
{
    std::lock_guard<std::mutex> lock(m_peerMutex);
    const auto found = m_peers.find(processType);
    return found != m_peers.end() ? found->second : PeerInfo{};
}

bool InterProcessBase::IsServiceRunning() const
{
    const PeerInfo service = GetPeerInfo(ProcessTypeNetwork);
    return service.processId != 0 && service.runsAsRoot;
}

boost::signals2::connection InterProcessBase::OnLinkUp(const std::function<void()>& slot)
{
    return m_signals->linkUp.connect(slot);
}

boost::signals2::connection InterProcessBase::OnLinkLost(const std::function<void()>& slot)
{
    return m_signals->linkLost.connect(slot);
}

boost::signals2::connection InterProcessBase::OnProcessConnected(
    const std::function<void(int)>& slot)
{
    return m_signals->processConnected.connect(slot);
}

// --- timers --------------------------------------------------------------------

void InterProcessBase::ArmTimer(TimerKind kind, std::chrono::microseconds after, bool overall)
{
    std::weak_ptr<InterProcessBase> weak = weak_from_this();
    m_timerStrand->Dispatch(
        [weak, kind, after, overall]
        {
            const auto self = weak.lock();
            if (!self || !self->m_timers[kind])
            {
                return;
            }
            // The completion holds the endpoint: a timer's handler may be the
            // last to need it.
            self->m_timers[kind]->Start(
                after,
                [self, kind, overall](const boost::system::error_code& error)
                {
                    if (error)
                    {
                        return;
                    }
                    std::shared_lock<std::shared_timed_mutex> lifetime(g_lifetimeLock,
                                                                       std::try_to_lock);
                    if (!lifetime.owns_lock())
                    {
                        return;
                    }
                    if (kind == RetryTimer)
                    {
                        self->HandleRetryTimer();
                    }
                    else
                    {
                        self->HandleTimer(overall);
                    }
                });
        });
}

void InterProcessBase::ArmInitTimer()
{
    const auto connector = GetConnector();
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
        if (m_state != StateConnected)
        {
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
    if (!m_tcpAttemptsAllowed)
    {
        return;
    }
    Log(L"InterProcessBase::HandleRetryTimer(): Retrying TCP communication",
        klhelper::LogLevelWarning);
    if (!StartTcpAttempt())
    {
        Reconnect();
    }
}

void InterProcessBase::CancelTimers()
{
    std::weak_ptr<InterProcessBase> weak = weak_from_this();
    m_timerStrand->Dispatch(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                for (const auto& timer : self->m_timers)
                {
                    if (timer)
                    {
                        timer->Cancel();
                    }
                }
            }
        });
}

void InterProcessBase::ReleaseTimers()
{
    if (m_timersReleased.exchange(true))
    {
        return;
    }
    std::weak_ptr<InterProcessBase> weak = weak_from_this();
    m_timerStrand->Dispatch(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                for (auto& timer : self->m_timers)
                {
                    if (timer)
                    {
                        timer->Cancel();
                        timer.reset();
                    }
                }
            }
        });
}

bool IsServiceRunning()
{
    const std::shared_ptr<InterProcessBase> endpoint = InterProcessBase::GetEndpoint();
    return endpoint && endpoint->IsServiceRunning();
}

}  // namespace klinterprocessbase
