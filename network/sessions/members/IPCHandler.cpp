#include "network/sessions/members/IPCHandler.h"

#include "network/meeting/MeetingRouterAuthentication.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/ReconnectStateNotice.h"
#include "core/wire/ipc/StatusTextNotice.h"
#include "core/wire/session/SessionDirectionCommands.h"
#include "network/meeting/DirectionControl.h"
#include "network/meeting/MeetingCommandSender.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/securenetwork/neighbours/MeetingAuthenticationSender.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/members/BCommandClassHandler.h"
#include "network/sessions/members/KLConsoleHandler.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "network/sessions/members/SessionStatistics.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{
namespace
{
constexpr std::uint8_t kIpcClassControl = 1;
constexpr std::uint8_t kIpcClassSession = 2;
constexpr std::uint8_t kIpcClassKL = 4;
constexpr std::uint8_t kIpcClassMeeting = 6;
constexpr std::uint8_t kIpcClassMeetingAuthentication = 8;
constexpr std::uint8_t kIpcClassRemoteSupport = 12;
constexpr std::uint8_t kIpcTypeClose = 4;
constexpr std::uint8_t kIpcParamCloseKind = 6;
constexpr std::uint32_t kIpcAuthenticationEndReason = 17;
constexpr std::uint8_t kIpcTypeSynchronisation = 17;
constexpr std::uint8_t kIpcTypeAccessProfile = 28;

// The close reason for the interface's close command: its parameter 6.
int CloseReasonOf(const klhelper::BCommand& command)
{
    const auto kind = command.GetParamUInt(kIpcParamCloseKind);
    if (kind.first == 0)
    {
        return 1;
    }
    switch (kind.second)
    {
        case 1:
            return 26;
        case 2:
            return 25;
        case 3:
            return 28;
        default:
            return 1;
    }
}
}  // namespace

IPCHandler::IPCHandler(KLSessionInformation& session)
    : KLSessionInformationMember(session),
      m_sessionPre(std::make_unique<CommandSignal>()),
      m_sessionFilter(std::make_unique<FilterSignal>()),
      m_sessionPost(std::make_unique<CommandSignal>()),
      m_meetingPre(std::make_unique<CommandSignal>()),
      m_meetingFilter(std::make_unique<FilterSignal>()),
      m_meetingPost(std::make_unique<CommandSignal>())
{
}

IPCHandler::~IPCHandler() = default;

void IPCHandler::OnSessionEnded()
{
    KLSessionInformation& session = GetSession();
    const SessionEnvironment environment = GetSessionEnvironment();
    environment.dropQueuedCommands(session.osSession, session.sessionID);
    const auto transport = session.setup ? session.setup->remoteSession.lock() : nullptr;
    if (transport && transport->HadEndReason(kIpcAuthenticationEndReason))
    {
        // A router that challenged for the password refused it; one that
        // never did refused the session.
        const auto& authentication = session.setup->meetingRouterAuthentication;
        const bool challenged = authentication && authentication->GetAttempts() > 0;
        SendStatusError(
            session.osSession,
            challenged ? L"IDS_STATUS_AUTHENTICATIONFAILED" : L"IDS_STATUS_BLOCKED_BY_ROUTER", L"",
            L"");
    }
}

bool IPCHandler::SendCommandToGUI(klhelper::BCommand command, std::uint32_t mask, bool flag)
{
    KLSessionInformation& session = GetSession();
    if (session.osSession == -1)
    {
        // No OS session serves the session, so no process heard of it; the
        // IPC server would take -1 as every OS session's processes.
        return false;
    }
    command.AddParamUInt(klhelper::ipclink::ParamSessionId, session.sessionID);
    const std::uint32_t target = mask == 0 ? session.interfaceTarget : mask;
    return GetSessionEnvironment().sendToProcesses(command, target, session.osSession, flag);
}

void IPCHandler::SendCommandToGUI(const klhelper::BCommand& command, std::uint32_t target)
{
    SendCommandToGUI(command, target, false);
}

void IPCHandler::AnnounceReconnectState(std::uint8_t state,
                                        const klhelper::ParticipantIdentifier& who)
{
    klhelper::BCommand command(klhelper::reconnectstate::kType, kIpcClassSession, nullptr);
    command.AddParam(klhelper::reconnectstate::kParamReconnecting, &state, 1);
    klhelper::AddParamUInt64(command, klhelper::reconnectstate::kParamParticipant,
                             static_cast<std::uint64_t>(who.ToInt64()));
    SendCommandToGUI(command, kMaskInterfaceAndDesktop, true);
}

void IPCHandler::HandleIpcCommand(std::uint8_t commandClass, klhelper::BCommand& command,
                                  std::uint32_t processType)
{
    KLSessionInformation& session = GetSession();
    SessionSetup& setup = *session.setup;
    switch (commandClass)
    {
        case kIpcClassSession:
            ProcessSessionControlCommand(command, processType);
            return;
        case kIpcClassKL:
            setup.klCommandSender->ReceivedCommand(command);
            return;
        case kIpcClassRemoteSupport:
            setup.rsCommandSender->ReceivedCommand(command);
            return;
        case kIpcClassMeetingAuthentication:
            if (session.meetingAuthenticationSender)
            {
                session.meetingAuthenticationSender->Send(command);
                return;
            }
            klhelper::Log(klhelper::LogFormat(L"IPCHandler[%1%]::HandleIpcCommand(): no meeting "
                                              L"authentication on this session, command %2% "
                                              L"dropped") %
                              session.sessionID % static_cast<int>(command.GetCommandType()),
                          klhelper::LogLevelWarning);
            return;
        case kIpcClassMeeting:
            // Members watch the command and may take it (the participant
            // manager applies its own commands); the rest goes to the meeting.
            (*m_meetingPre)(command);
            if ((*m_meetingFilter)(command))
            {
                return;
            }
            if (setup.meetingCommandSender)
            {
                setup.meetingCommandSender->ReceivedCommand(command);
            }
            (*m_meetingPost)(command);
            return;
        default:
            return;
    }
}

void IPCHandler::ProcessSessionControlCommand(klhelper::BCommand& command,
                                              std::uint32_t processType)
{
    (*m_sessionPre)(command);
    if ((*m_sessionFilter)(command))
    {
        return;
    }
    const auto& participants = GetSession().participantManager;
    if (command.GetCommandType() == kIpcTypeSynchronisation && participants)
    {
        participants->StartSynchronisations(processType);
    }
    if (command.GetCommandType() == kIpcTypeAccessProfile && participants)
    {
        participants->ApplyAccessControlCommand(command);
    }
    if (command.GetCommandType() == MeetingRouterAuthentication::kIpcTypePassword &&
        GetSession().setup->meetingRouterAuthentication)
    {
        GetSession().setup->meetingRouterAuthentication->Received_PasswordFromInterface(command);
    }
    if (const auto& direction = GetSession().setup->directionControl)
    {
        if (command.GetCommandType() == klhelper::sessiondirection::changemode::kType)
        {
            direction->Process_SessionChangeMode(command, processType);
        }
        else if (command.GetCommandType() == klhelper::sessiondirection::change::kType)
        {
            direction->Process_SessionDirectionChange(command);
        }
    }
    if (command.GetCommandType() == kIpcTypeClose)
    {
        GetSession().setup->sessionControl->CloseSession(CloseReasonOf(command));
    }
    if (command.GetCommandType() == KLConsoleHandler::kConsoleReportType &&
        GetSession().setup->consoleHandler)
    {
        GetSession().setup->consoleHandler->Received_Session_KLConsole(command);
    }
    if (command.GetCommandType() == SessionStatistics::kStatisticsCommandType &&
        GetSession().setup->statistics)
    {
        GetSession().setup->statistics->SetStatisticsValue(command);
    }
    (*m_sessionPost)(command);
}

void SendStatusText(int osSession, std::uint32_t kind, const std::wstring& identifier,
                    const std::wstring& first, const std::wstring& second)
{
    klhelper::BCommand command = klhelper::statustext::MakeCommand(kind, identifier, first, second);
    GetSessionEnvironment().sendToProcesses(command, IPCHandler::kMaskInterface, osSession, false);
}

void SendStatusMessage(int osSession, const std::wstring& identifier, const std::wstring& first,
                       const std::wstring& second)
{
    SendStatusText(osSession, klhelper::statustext::kKindMessage, identifier, first, second);
}

void SendStatusError(int osSession, const std::wstring& identifier, const std::wstring& first,
                     const std::wstring& second)
{
    SendStatusText(osSession, klhelper::statustext::kKindError, identifier, first, second);
}

}  // namespace klnetwork
