#include "ipc/InterProcessBase.h"

#include <shared_mutex>

#include <boost/system/error_code.hpp>

#include "app/dispatch/CTimedCallback.h"
#include "app/dispatch/CancelCommandCallbacks.h"
#include "core/io/CIOService.h"
#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "ipc/InterProcessBaseSignals.h"
#include "ipc/dispatch/IpcRouterClock.h"
#include "ipc/manageddevice/ControlCenterIPCImplementation.h"
#include "platform/process/SharedSlot.h"
#include "settings/store/Settings.h"
#include "transport/base/TransportTimer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

// The endpoint's construction, its commands going out and coming in, the
// processing switch, its end and its timers. The link's set-up (connecting,
// the connector's events, the authentication and the handshake with the
// other processes) and its time-outs are in InterProcessBaseLink.cpp.

namespace klinterprocessbase
{
namespace
{

using klhelper::BCommand;
using klhelper::CProcessConnector;
using klhelper::Log;
using klhelper::LogFormat;
namespace control = klhelper::ipccontrol;

klplatform::SharedSlot<InterProcessBase> g_endpoint;
// Timer handlers take it shared without waiting; ShutdownIPC exclusively.
std::shared_timed_mutex g_lifetimeLock;
std::mutex g_shutdownMutex;
bool g_shutDown = false;

}  // namespace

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
    std::uint32_t commandId = command.GetParamUInt(BCommand::kParamCommandId).second;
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

// --- receiving ---------------------------------------------------------------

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
        auto process = [weak, command]
        {
            if (const auto self = weak.lock())
            {
                self->ProcessCommand(command, true);
            }
        };
        // A voice command is processed at once where its strand is free and
        // this runs on the I/O worker (the connector's notification): a
        // hand-over less for every voice frame. Nothing orders it after the
        // general commands read before it, which run on a strand of their
        // own.
        if (IsVoiceCommand(*command))
        {
            m_voiceStrand->Dispatch(std::move(process));
        }
        else
        {
            m_generalStrand->Post(std::move(process));
        }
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
