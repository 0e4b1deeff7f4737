#include "gui/server/remotesupport/CRemoteSupportSession.h"

#include <utility>

#include <boost/signals2/connection.hpp>

#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/master/RSCmdType.h"
#include "core/master/RSCommandFields.h"
#include "core/net/DataStream.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/server/remotesupport/RSModuleManager_Server.h"
#include "network/meeting/MeetingCommands.h"
#include "participants/AccessControlCommandHelpers.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"

namespace klremotesupport
{
namespace
{

constexpr std::uint8_t kSessionRSClass = klhelper::rscommand::kClass;
namespace meetingcommand = klnetwork::meetingcommand;
constexpr std::uint8_t kSessionKLClass = 4;
constexpr std::uint32_t kStreamFlags = 0x88;
constexpr std::uint32_t kToNetworkSide = 1;
constexpr std::uint32_t kAllProcesses = 4095;
// The data-transceiver commands a module takes (init, infos, chunks).
constexpr std::uint8_t kFirstModuleSessionType = 61;
constexpr std::uint8_t kLastModuleSessionType = 63;
constexpr std::uint8_t kKLCmdRemoteSupportAccess = 23;

// The first property byte (the send priority) of each stream type.
struct StreamPriority
{
    std::uint32_t type;
    std::uint8_t priority;
};
constexpr StreamPriority kStreamPriorities[] = {
    {14, 192}, {15, 128}, {16, 64},  {17, 128}, {18, 128},
    {19, 128}, {20, 64},  {21, 128}, {22, 192}, {23, 64},
};

std::uint32_t StateOfTimer(int milliseconds)
{
    return static_cast<std::uint32_t>(milliseconds / 1000);
}

}  // namespace

CRemoteSupportSession::CRemoteSupportSession(
    const std::shared_ptr<klshared::CPseudoSocket>& socket,
    const std::shared_ptr<klshared::CConnectParam>& connectParam,
    std::shared_ptr<IRSModuleFactory> moduleFactory, RemoteSupportEnvironment environment)
    : klshared::CConnectionHandler(connectParam),
      m_localAccess(klclientbase::RCAccessControl::kFullAccessProfile),
      m_partnerAccess(klclientbase::RCAccessControl::kFullAccessProfile),
      m_effectiveAccess(klclientbase::RCAccessControl::kFullAccessProfile),
      m_environment(WithProcessDefaults(std::move(environment))),
      m_dataTransceiverManager(std::make_shared<kldatatransceiver::DataTransceiverManager>()),
      m_moduleFactory(std::move(moduleFactory))
{
    CConnectionHandler::SetPseudoSocket(socket);
    for (const auto& entry : kStreamPriorities)
    {
        klshared::CParticipantManager::StreamProperties properties;
        properties.priority = entry.priority;
        properties.compression = 2;
        properties.requiredFeatures = 1;
        m_streamProperties[entry.type] = properties;
    }
}

CRemoteSupportSession::~CRemoteSupportSession()
{
    std::unique_ptr<klgui::GuiTimer> timers[3];
    std::lock_guard<std::mutex> lock(m_watchdogMutex);
    for (int i = 0; i < 3; ++i)
    {
        timers[i] = std::move(m_watchdogs[i]);
    }
}

std::uint64_t CRemoteSupportSession::GetPartnerCapabilities() const
{
    const auto param = GetConnectParam();
    return param ? param->remoteSupportCapabilities : 0;
}

// --- Receiving.

void CRemoteSupportSession::NewSocketData()
{
    // Commands reach the session through TakeSocketCommand, before they are
    // queued; the queue belongs to the incoming session beside it. What is
    // left to hear here is the socket closing.
    const auto socket = GetPseudoSocket();
    if (!socket || !socket->IsClosed() || GetState() == RSStateEnded)
    {
        return;
    }
    StopWatchdog(WatchdogTeardown);
    StopWatchdog(WatchdogSessionEnd);
    setState(RSStateEnded);
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::NewSocketData: status=%1%") %
                      socket->GetState(),
                  klhelper::LogLevelWarning);
}

bool CRemoteSupportSession::TakeSocketCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command)
    {
        return false;
    }
    const std::uint8_t commandClass =
        command->GetParamUChar(klhelper::BCommand::kParamCommandClass).second;
    if (commandClass == kSessionRSClass)
    {
        ProcessRSCommand(command);
        return true;
    }
    const std::uint8_t type = command->GetCommandType();
    if (commandClass == kSessionKLClass && type >= kFirstModuleSessionType &&
        type <= kLastModuleSessionType && (GetState() & RSStateRunning) != 0)
    {
        // Taken only when a module consumes it; the others stay for the
        // incoming session that reads the same socket.
        const auto manager = GetModuleManager();
        return manager && manager->ProcessCommand(command, shared_from_this());
    }
    return false;
}

void CRemoteSupportSession::Dispatch(const std::shared_ptr<klhelper::BCommand>& command)
{
    switch (command->GetParamUChar(klhelper::BCommand::kParamCommandClass).second)
    {
        case kSessionRSClass:
            ProcessRSCommand(command);
            break;
        case kSessionKLClass:
            ProcessKLCommand(command);
            break;
        default:
            break;
    }
}

bool CRemoteSupportSession::ProcessRSCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    RemovePendingCommand(*command);
    switch (command->GetCommandType())
    {
        case klhelper::RSCmdSessionTeardown:
            return Received_SessionTeardown();
        case klhelper::RSCmdSessionTeardownResponse:
            UpdatePartnerState(RSStateEnding);
            return true;
        case klhelper::RSCmdSessionEnd:
            return Received_SessionEnd();
        default:
            return false;
    }
}

void CRemoteSupportSession::ProcessKLCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (ForwardToModuleManager(command, RSStateRunning))
    {
        return;
    }
    if (command->GetCommandType() == kKLCmdRemoteSupportAccess &&
        (m_negotiatedFlags & kFlagVersion2) == 0)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::ProcessKLCommand: Command: %1% was "
                                      L"not handled!") %
                      static_cast<int>(command->GetCommandType()),
                  klhelper::LogLevelWarning);
}

bool CRemoteSupportSession::ForwardToModuleManager(
    const std::shared_ptr<klhelper::BCommand>& command, std::uint32_t stateMask)
{
    const std::uint32_t state = GetState();
    if ((state & stateMask) != state)
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::ForwardToModuleManager: "
                                          L"Received BCommand %1% in wrong session state: %2%") %
                          static_cast<int>(command->GetCommandType()) % state,
                      klhelper::LogLevelError);
        return false;
    }
    const auto manager = GetModuleManager();
    if (!manager)
    {
        klhelper::Log(
            L"CRemoteSupportSession::ForwardToModuleManager: module manager is not "
            L"available!",
            klhelper::LogLevelError);
        return false;
    }
    return manager->ProcessCommand(command, shared_from_this());
}

// --- Sending.

void CRemoteSupportSession::SendCommandOnStream(klhelper::BCommand& command,
                                                std::uint32_t streamType)
{
    std::uint32_t streamID = 0;
    if (GetStreamIDForStreamTypeWithCaching(streamType, streamID, command))
    {
        SendBCommand(command, streamID);
    }
}

void CRemoteSupportSession::SendRequestOnStream(klhelper::BCommand& command,
                                                std::uint32_t streamType)
{
    m_pending.Add(command.GetCommandType());
    SendCommandOnStream(command, streamType);
}

bool CRemoteSupportSession::SendRaw(klhelper::BCommand& command)
{
    const auto socket = GetPseudoSocket();
    return socket && socket->Send(command, kStreamFlags, kToNetworkSide, nullptr, 0);
}

void CRemoteSupportSession::SendBCommand(klhelper::BCommand& command, std::uint32_t streamID)
{
    command.AddParamUInt(klhelper::BCommand::kParamStreamType, streamID);
    klhelper::Log(
        klhelper::LogFormat(L"CRemoteSupportSession::SendBCommand: %1%") % command.ToString(),
        klhelper::LogLevelVerbose);
    if (!SendRaw(command))
    {
        klhelper::Log(L"CRemoteSupportSession::SendBCommand: Send failed", klhelper::LogLevelError);
    }
}

bool CRemoteSupportSession::GetStreamIDForStreamTypeWithCaching(std::uint32_t streamType,
                                                                std::uint32_t& streamID,
                                                                const klhelper::BCommand& command)
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    const auto found = m_streamMetaData.find(streamType);
    if (found == m_streamMetaData.end())
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::GetStreamIDForStreamTypeWith"
                                          L"Caching: stream type '%1%' not found") %
                          streamType,
                      klhelper::LogLevelError);
        return false;
    }
    streamID = found->second.streamID;
    if (streamType == 20)
    {
        klhelper::Log(
            L"CRemoteSupportSession::GetStreamIDForStreamTypeWithCaching: "
            L"StreamType_RS_Logs",
            klhelper::LogLevelError);
    }
    if (streamID == 0)
    {
        found->second.cached.push_back(command);
        klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::GetStreamIDForStreamTypeWith"
                                          L"Caching: caching command %1% for stream type '%2%'") %
                          command.ToString() % streamType,
                      klhelper::LogLevelInfo);
        return false;
    }
    return true;
}

bool CRemoteSupportSession::IsStreamRegistered(std::uint32_t streamType) const
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    const auto found = m_streamMetaData.find(streamType);
    return found != m_streamMetaData.end() && found->second.streamID != 0;
}

void CRemoteSupportSession::RemovePendingCommand(const klhelper::BCommand& command)
{
    if (m_pending.RemoveAnsweredBy(command.GetCommandType()))
    {
        TrySessionTeardown();
    }
}

// --- State.

std::uint32_t CRemoteSupportSession::setState(std::uint32_t state)
{
    const std::uint32_t old = GetState();
    if (old == state)
    {
        return old;
    }
    klhelper::Log(
        klhelper::LogFormat(L"CRemoteSupportSession::setState: new: %1% old: %2%") % state % old,
        klhelper::LogLevelInfo);
    SetState(state);
    if (old == RSStateSetup)
    {
        StopWatchdog(WatchdogSetup);
    }
    if (state == RSStateEnded)
    {
        klhelper::BCommand notice(klhelper::incomingservice::sessionclosed::kType, 2, nullptr);
        notice.AddParamUInt(klhelper::ipclink::ParamSessionId, GetSessionID());
        m_environment.sendIpc(notice, kAllProcesses);
    }
    if (m_environment.eventHub)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID,
                           static_cast<std::int32_t>(GetSessionID()));
        properties->SetInt(klshared::PROPERTY_STATEFUL_SESSION_STATE,
                           static_cast<std::int32_t>(state));
        m_environment.eventHub->RaiseEvent(klshared::EVENT_STATEFUL_SESSION_STATE_CHANGED,
                                           properties);
    }
    OnStateChanged(state);
    return old;
}

void CRemoteSupportSession::OnStateChanged(std::uint32_t state)
{
    switch (state)
    {
        case RSStateTeardown:
            TrySessionTeardown();
            break;
        case RSStateEnding:
            TeardownSession();
            break;
        case RSStateEnded:
            DestroySession();
            break;
        default:
            break;
    }
}

void CRemoteSupportSession::SendSessionTeardown()
{
    const std::uint32_t state = GetState();
    if (state != RSStateRunning && state != RSStateSetup)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CRemoteSupportSession::SendSessionTeardown: state: %1% ") % state,
            klhelper::LogLevelVerbose);
        return;
    }
    klhelper::BCommand teardown(klhelper::RSCmdSessionTeardown, kSessionRSClass, nullptr);
    teardown.AddParamUInt(klhelper::rscommand::teardown::kParamSource, 1);
    SendRequestOnStream(teardown, kMainStreamType);
    SetTeardownSource(RSTeardownLocal);
    setState(RSStateTeardown);
}

bool CRemoteSupportSession::IsInStates(std::uint32_t states, const wchar_t* caller,
                                       const wchar_t* wrong) const
{
    const std::uint32_t state = GetState();
    if ((state & states) != 0)
    {
        return true;
    }
    klhelper::Log(klhelper::LogFormat(std::wstring(L"CRemoteSupportSession::") + caller + L": " +
                                      wrong + L": %1%") %
                      state,
                  klhelper::LogLevelError);
    return false;
}

bool CRemoteSupportSession::Received_SessionTeardown()
{
    UpdatePartnerState(RSStateTeardown);
    if (!IsInStates(RSStateRunning | RSStateSetup, L"Received_SessionTeardown"))
    {
        return false;
    }
    SetTeardownSource(RSTeardownPartner);
    setState(RSStateTeardown);
    return true;
}

bool CRemoteSupportSession::TrySessionTeardown()
{
    klhelper::Log(L"CRemoteSupportSession::TrySessionTeardown", klhelper::LogLevelVerbose);
    if (GetState() != RSStateTeardown)
    {
        return false;
    }
    StopWatchdog(WatchdogTeardown);
    if (!m_pending.Empty())
    {
        StartTeardownTimeoutTimer();
        return false;
    }
    setState(RSStateEnding);
    return true;
}

bool CRemoteSupportSession::TeardownSession()
{
    if (!IsInStates(RSStateEnding, L"TeardownSession"))
    {
        return false;
    }
    if (GetTeardownSource() == RSTeardownPartner)
    {
        SendSessionTeardownResponse();
    }
    else
    {
        SendSessionEnd();
        setState(RSStateEnded);
    }
    return true;
}

void CRemoteSupportSession::SendSessionTeardownResponse()
{
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::SendSessionTeardownResponse: "
                                      L"source: %1%") %
                      GetTeardownSource(),
                  klhelper::LogLevelVerbose);
    StartSessionEndTimeout();
    klhelper::BCommand answer(klhelper::RSCmdSessionTeardownResponse, kSessionRSClass, nullptr);
    answer.AddParamUInt(klhelper::rscommand::teardown::kParamSource, GetTeardownSource());
    SendRequestOnStream(answer, kMainStreamType);
}

void CRemoteSupportSession::SendSessionEnd()
{
    klhelper::Log(L"CRemoteSupportSession::SendSessionEnd", klhelper::LogLevelVerbose);
    klhelper::BCommand end(klhelper::RSCmdSessionEnd, kSessionRSClass, nullptr);
    SendCommandOnStream(end, kMainStreamType);
}

bool CRemoteSupportSession::Received_SessionEnd()
{
    UpdatePartnerState(RSStateEnded);
    if (!IsInStates(RSStateEnding, L"Received_SessionEnd"))
    {
        return false;
    }
    StopWatchdog(WatchdogSessionEnd);
    setState(RSStateEnded);
    return true;
}

bool CRemoteSupportSession::DestroySession()
{
    if (!IsInStates(RSStateEnded, L"DestroySession"))
    {
        return false;
    }
    if (m_environment.eventHub)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID,
                           static_cast<std::int32_t>(GetSessionID()));
        properties->SetInt(klshared::PROPERTY_SESSION_MODE, 10);
        properties->SetInt(klshared::PROPERTY_SESSION_END_REASON, 3);
        m_environment.eventHub->RaiseEvent(klshared::EVENT_SESSION_END, properties);
    }
    return true;
}

// --- Watchdogs.

void CRemoteSupportSession::StartWatchdog(Watchdog which, int milliseconds,
                                          void (CRemoteSupportSession::*callback)())
{
    const std::weak_ptr<CRemoteSupportSession> weak = weak_from_this();
    auto timer = m_environment.timers->Start(std::chrono::milliseconds(milliseconds),
                                             [weak, callback]
                                             {
                                                 if (const auto self = weak.lock())
                                                 {
                                                     ((*self).*callback)();
                                                 }
                                             });
    std::unique_ptr<klgui::GuiTimer> previous;
    std::lock_guard<std::mutex> lock(m_watchdogMutex);
    previous = std::exchange(m_watchdogs[which], std::move(timer));
}

void CRemoteSupportSession::StopWatchdog(Watchdog which)
{
    std::unique_ptr<klgui::GuiTimer> stopped;
    {
        std::lock_guard<std::mutex> lock(m_watchdogMutex);
        stopped = std::move(m_watchdogs[which]);
    }
    if (stopped)
    {
        stopped->Cancel();
    }
}

void CRemoteSupportSession::StartSetupTimeoutTimer()
{
    StartWatchdog(WatchdogSetup, kSetupTimeoutMs,
                  &CRemoteSupportSession::TimerCallbackSessionSetup);
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::StartSetupTimeoutTimer: started "
                                      L"setup phase watchdog (%1% sec)") %
                      StateOfTimer(kSetupTimeoutMs),
                  klhelper::LogLevelVerbose);
}

void CRemoteSupportSession::StartTeardownTimeoutTimer()
{
    StartWatchdog(WatchdogTeardown, kTeardownTimeoutMs,
                  &CRemoteSupportSession::TimerCallbackSessionTeardown);
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::StartTeardownTimeoutTimer: started "
                                      L"teardown phase watchdog (%1% sec)") %
                      StateOfTimer(kTeardownTimeoutMs),
                  klhelper::LogLevelVerbose);
}

void CRemoteSupportSession::StartSessionEndTimeout()
{
    StartWatchdog(WatchdogSessionEnd, kSessionEndTimeoutMs,
                  &CRemoteSupportSession::TimerCallbackSessionEnd);
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::StartSessionEndTimeout: started "
                                      L"teardown phase watchdog (%1% sec)") %
                      StateOfTimer(kSessionEndTimeoutMs),
                  klhelper::LogLevelVerbose);
}

void CRemoteSupportSession::TimerCallbackSessionSetup()
{
    klhelper::Log(L"CRemoteSupportSession::TimerCallbackSessionSetup", klhelper::LogLevelVerbose);
    StopWatchdog(WatchdogSetup);
    if (!IsInStates(RSStateSetup, L"TimerCallbackSessionSetup", L"wrong session state"))
    {
        return;
    }
    klhelper::Log(
        L"CRemoteSupportSession::TimerCallbackSessionSetup: setup phase did not "
        L"complete in time, initiating teardown!",
        klhelper::LogLevelCritical);
    SetTeardownSource(RSTeardownWatchdog);
    setState(RSStateEnding);
    // Shown without waiting: the watchdog's thread must not block on a box.
    m_environment.showSetupTimeoutBox();
}

void CRemoteSupportSession::TimerCallbackSessionTeardown()
{
    klhelper::Log(L"CRemoteSupportSession::TimerCallbackSessionTeardown",
                  klhelper::LogLevelVerbose);
    StopWatchdog(WatchdogTeardown);
    // A late expiry (the teardown went on meanwhile) must not end the
    // session a second time.
    if (!IsInStates(RSStateTeardown, L"TimerCallbackSessionTeardown", L"wrong session state"))
    {
        return;
    }
    klhelper::Log(
        L"CRemoteSupportSession::TimerCallbackSessionTeardown: returned from waiting "
        L"for pending commands, continuing with teardown.",
        klhelper::LogLevelInfo);
    SetTeardownSource(RSTeardownWatchdog);
    setState(RSStateEnding);
}

void CRemoteSupportSession::TimerCallbackSessionEnd()
{
    klhelper::Log(L"CRemoteSupportSession::TimerCallbackSessionEnd", klhelper::LogLevelVerbose);
    StopWatchdog(WatchdogSessionEnd);
    // A late expiry (the session ended meanwhile) changes nothing.
    if (!IsInStates(RSStateEnding, L"TimerCallbackSessionEnd", L"wrong session state"))
    {
        return;
    }
    klhelper::Log(
        L"CRemoteSupportSession::TimerCallbackSessionEnd: returned from waiting for "
        L"pending commands, set state ended.",
        klhelper::LogLevelInfo);
    SetTeardownSource(RSTeardownWatchdog);
    setState(RSStateEnded);
}

// --- Access controls.

void CRemoteSupportSession::SendAccessControls(bool expectAnswer)
{
    if ((m_negotiatedFlags & kFlagVersion2) == 0)
    {
        klhelper::Log(
            L"CRemoteSupportSession::SendAccessControls: Only supported since RS Version 2",
            klhelper::LogLevelError);
        return;
    }
    const auto param = GetConnectParam();
    if (!param)
    {
        klhelper::Log(L"CRemoteSupportSession::SendAccessControls: connect param is null",
                      klhelper::LogLevelError);
        return;
    }
    klhelper::BCommand command(klhelper::RSCmdSendAccessControls, kSessionRSClass, nullptr);
    const klclientbase::RCAccessControl access = param->accessControl;
    klclientbase::RSCommandAccessControlHelper::ApplyAccessControlToRSCommand(access, command);
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::SendAccessControls: Sending "
                                      L"RCAccessControls: %1%") %
                      access.ToString(),
                  klhelper::LogLevelInfo);
    if (expectAnswer)
    {
        SendRequestOnStream(command, kMainStreamType);
    }
    else
    {
        SendCommandOnStream(command, kMainStreamType);
    }
}

bool CRemoteSupportSession::ApplyRemoteAccessControls(const klhelper::BCommand& command)
{
    if ((m_negotiatedFlags & kFlagVersion2) == 0)
    {
        klhelper::Log(
            L"CRemoteSupportSession::ApplyRemoteAccessControls: Only supported since RS "
            L"Version 2",
            klhelper::LogLevelError);
        return false;
    }
    klclientbase::RSCommandAccessControlHelper::ApplyAccessControlFromRSCommand(m_partnerAccess,
                                                                                command);
    m_effectiveAccess = m_localAccess.Restrict(m_partnerAccess);
    const auto manager = GetModuleManager();
    if (!manager)
    {
        klhelper::Log(
            L"CRemoteSupportSession::Received_SendAccessControls: module manager is not "
            L"available!",
            klhelper::LogLevelError);
        SendSessionTeardown();
        return false;
    }
    manager->ApplyAccessControls(m_effectiveAccess, GetPartnerCapabilities(), m_moduleFactory);
    const auto param = GetConnectParam();
    const bool automatedSendFile =
        (klhelper::IsEditionFullClient() || klhelper::IsEditionUnattended() ||
         klhelper::IsEditionPockethelp()) &&
        param && param->HasModeChangeOrItems();
    if (automatedSendFile && !manager->GetModule(RSModuleType::SendFile))
    {
        klhelper::Log(
            L"CRemoteSupportSession::Received_SendAccessControls: SendFile module was "
            L"not created within automated SendFile-session, initiating shutdown!",
            klhelper::LogLevelError);
        SendSessionTeardown();
        return false;
    }
    m_accessControlsApplied = true;
    return true;
}

// --- Streams.

void CRemoteSupportSession::CreateModuleStream(std::uint32_t streamType)
{
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        const auto found = m_streamMetaData.find(streamType);
        if (found != m_streamMetaData.end())
        {
            klhelper::Log(found->second.streamID != 0
                              ? L"CRemoteSupportSession::CreateModuleStream: registration already "
                                L"triggered"
                              : L"CRemoteSupportSession::CreateModuleStream: registration already "
                                L"triggered - pending",
                          klhelper::LogLevelWarning);
            return;
        }
        StreamMetaData metaData;
        metaData.registrationPending = true;
        m_streamMetaData.emplace(streamType, std::move(metaData));
    }
    RegisterStream(streamType);
}

void CRemoteSupportSession::RegisterStream(std::uint32_t streamType)
{
    const auto participants = GetParticipantManager();
    if (!participants)
    {
        return;
    }
    const auto properties = m_streamProperties.find(streamType);
    if (properties == m_streamProperties.end())
    {
        klhelper::Log(L"CRemoteSupportSession::CreateModuleStream: Stream properties not found",
                      klhelper::LogLevelError);
        return;
    }
    const std::weak_ptr<CRemoteSupportSession> weak = weak_from_this();
    participants->RegisterNewStream(
        streamType,
        [weak](const klhelper::BCommand& answer, int result)
        {
            if (const auto self = weak.lock())
            {
                self->StreamRegisteredCallback(answer, result);
            }
        },
        properties->second);
}

void CRemoteSupportSession::StreamRegisteredCallback(const klhelper::BCommand& answer, int result)
{
    const klhelper::ParticipantIdentifier registrar(
        answer.GetParamINT64(meetingcommand::kParamSource).second);
    if (!(registrar == GetMyParticipantIdentifier()))
    {
        return;
    }
    if (result != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::StreamRegisteredCallback: "
                                          L"Unable to register stream, callback result %1%") %
                          result,
                      klhelper::LogLevelWarning);
        if (result == 1 && GetParticipantManager())
        {
            klhelper::Log(L"try again to register stream", klhelper::LogLevelInfo);
            const std::uint32_t type =
                answer.GetParamUInt(meetingcommand::registerstream::kParamStreamType).second;
            if (m_streamProperties.count(type) == 0)
            {
                klhelper::Log(
                    L"CRemoteSupportSession::StreamRegisteredCallback: Stream properties "
                    L"not found",
                    klhelper::LogLevelError);
                return;
            }
            RegisterStream(type);
        }
        return;
    }
    const std::uint32_t error = answer.GetParamUInt(meetingcommand::kParamResult).second;
    if (error != 0)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CRemoteSupportSession::StreamRegisteredCallback: Stream "
                                L"registration failed with error %1%") %
                error,
            klhelper::LogLevelError);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::StreamRegisteredCallback: "
                                      L"Datastream registered with id %1%") %
                      answer.GetParamUInt(meetingcommand::kParamStreamId).second,
                  klhelper::LogLevelInfo);
}

void CRemoteSupportSession::ConnectStreamSignals()
{
    const auto participants = GetParticipantManager();
    if (!participants)
    {
        return;
    }
    const std::weak_ptr<CRemoteSupportSession> weak = weak_from_this();
    participants->ConnectStreamRegistered(
        [weak](const klhelper::DataStream& stream)
        {
            if (const auto self = weak.lock())
            {
                self->NewStream(stream);
            }
        });
    participants->ConnectSubscriberChanged(
        [weak](const klhelper::DataStream& stream,
               const klhelper::ParticipantIdentifier& subscriber, bool subscribed)
        {
            if (const auto self = weak.lock())
            {
                self->RemoteSupportStreamSubscribed(stream, subscriber, subscribed);
            }
        });
}

void CRemoteSupportSession::NewStream(const klhelper::DataStream& stream)
{
    if (stream.source == GetMyParticipantIdentifier() || stream.streamType < kFirstStreamType ||
        stream.streamType > kLastStreamType)
    {
        return;
    }
    if (stream.streamType == 20)
    {
        klhelper::Log(L" NewStream : StreamType_RS_Logs", klhelper::LogLevelInfo);
    }
    if (const auto participants = GetParticipantManager())
    {
        participants->CheckAndSubscribeNewStream(stream);
    }
}

void CRemoteSupportSession::RemoteSupportStreamSubscribed(
    const klhelper::DataStream& stream, const klhelper::ParticipantIdentifier& subscriber,
    bool subscribed)
{
    if (!subscribed || subscriber == GetMyParticipantIdentifier())
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::RemoteSupportStreamSubscribed: "
                                      L"Datastream registered with id %1%") %
                      stream.streamID,
                  klhelper::LogLevelInfo);
    if (stream.streamType == 0)
    {
        klhelper::Log(L"CRemoteSupportSession::RemoteSupportStreamSubscribed: StreamType_Unknown",
                      klhelper::LogLevelError);
        return;
    }
    std::lock_guard<std::mutex> lock(m_streamMutex);
    const auto found = m_streamMetaData.find(stream.streamType);
    if (found == m_streamMetaData.end())
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::RemoteSupportStreamSubscribed: "
                                          L"StreamRegisteredCallback %1% not found for type %2% ") %
                          stream.streamID % stream.streamType,
                      klhelper::LogLevelVerbose);
        return;
    }
    found->second.registrationPending = false;
    found->second.streamID = stream.streamID;
    // The cache keeps its entries: a later subscriber of the stream (a
    // partner reconnecting) hears them again.
    for (auto cached : found->second.cached)
    {
        SendBCommand(cached, stream.streamID);
    }
}

}  // namespace klremotesupport
