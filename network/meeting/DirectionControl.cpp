#include "network/meeting/DirectionControl.h"

#include "network/meeting/MeetingCommands.h"

#include <utility>

#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/session/SessionDirectionCommands.h"
#include "network/meeting/MeetingCommandReceiver.h"
#include "network/meeting/MeetingCommandSender.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/meeting/streams/CStreamManager.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/members/KLCommandReceiver.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/sessions/registry/SessionTrackedSlot.h"

namespace klnetwork
{
namespace
{
namespace direction = klhelper::sessiondirection;

constexpr std::uint32_t kDcProcessInterface = 2;
constexpr std::uint32_t kDcProcessDesktop = 4;
constexpr std::uint32_t kDcMaskBoth = 6;
constexpr std::int32_t kDcSessionModeMeeting = 9;
constexpr std::int32_t kDcSessionModeSupport = 10;
constexpr int kDcReasonNoDesktopProcess = 7;

// A byte parameter that is present and not zero.
bool IsSet(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamUChar(number);
    return value.first != 0 && value.second != 0;
}

// A command 9 or 6 accepts when its parameter 0 or its parameter 102 is not
// zero.
bool IsAccepting(const klhelper::BCommand& command)
{
    const auto accept = command.GetParamUInt(direction::request::kParamAccept);
    const auto confirm = command.GetParamUChar(meetingcommand::presenterhandover::kParamConfirmed);
    return (accept.first != 0 && accept.second != 0) || (confirm.first != 0 && confirm.second != 0);
}

template <typename Signal, typename Function>
boost::signals2::connection ConnectTracked(Signal& signal, KLSessionInformation& session,
                                           Function function)
{
    return signal.connect(TrackedBySession(session, std::move(function)));
}
}  // namespace

void DirectionControl::OnSessionCreated()
{
    KLSessionInformation& session = GetSession();
    if (!session.setup)
    {
        return;
    }
    SessionSetup& setup = *session.setup;
    if (setup.klCommandSender)
    {
        ConnectTracked(setup.klCommandSender->GetFilterSignal(), session,
                       [this](klhelper::BCommand& c) { return FilterOutgoingSessionCommand(c); });
    }
    if (setup.klCommandReceiver)
    {
        ConnectTracked(setup.klCommandReceiver->GetFilterSignal(), session,
                       [this](klhelper::BCommand& c) { return HoldIncomingSessionCommand(c); });
        ConnectTracked(setup.klCommandReceiver->GetPostSignal(), session,
                       [this](klhelper::BCommand& c) { AfterIncomingSessionCommand(c); });
    }
    if (setup.meetingCommandReceiver)
    {
        ConnectTracked(setup.meetingCommandReceiver->GetFilterSignal(), session,
                       [this](klhelper::BCommand& c) { return FilterIncomingMeetingCommand(c); });
    }
    if (setup.meetingCommandSender)
    {
        ConnectTracked(setup.meetingCommandSender->GetPostSignal(), session,
                       [this](klhelper::BCommand& c) { AfterOutgoingMeetingCommand(c); });
    }
}

void DirectionControl::HoldPartnerCommands()
{
    m_directionState.store(kSwitching);
}

void DirectionControl::ReleasePartnerCommands()
{
    LeaveSwitching();
}

std::size_t DirectionControl::GetHeldCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held.size();
}

bool DirectionControl::FilterOutgoingSessionCommand(klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    if (command.GetCommandType() == direction::kSwitchType)
    {
        m_directionState.store(kSwitching);
        return false;
    }
    if (command.GetCommandType() != direction::request::kType)
    {
        return false;
    }
    const auto accept = command.GetParamUInt(direction::request::kParamAccept);
    if (accept.first != 0 && accept.second == 1)
    {
        const auto remoteControl = command.GetParamUChar(direction::request::kParamRemoteControl);
        const auto& guard = session.setup ? session.setup->localConnectionGuard : nullptr;
        if (remoteControl.first != 0 && remoteControl.second != 0)
        {
            if (guard && !guard->RegisterIncomingRemoteControl())
            {
                // Answered here: the interface hears the partner refused.
                klhelper::BCommand refusal(direction::request::kType,
                                           klhelper::ParticipantIdentifier());
                refusal.AddParam(klhelper::BCommand::kParamTargetParticipant,
                                 command.GetParam(klhelper::BCommand::kParamParticipant));
                refusal.AddParamUInt(direction::request::kParamAccept, 0);
                refusal.AddParamUInt(direction::request::kParamRefusedLocally, 1);
                refusal.AddParamUInt(klhelper::ipclink::ParamSessionId, session.sessionID);
                if (session.ipcHandler)
                {
                    session.ipcHandler->SendCommandToGUI(refusal, kDcProcessInterface);
                }
                return true;
            }
        }
        else if (guard)
        {
            guard->Release();
        }
    }
    HandleDirectionHandshake(command, false);
    return false;
}

bool DirectionControl::HoldIncomingSessionCommand(klhelper::BCommand& command)
{
    if (m_directionState.load() != kSwitching)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held.push_back(command);
    return true;
}

void DirectionControl::AfterIncomingSessionCommand(klhelper::BCommand& command)
{
    // The partner's connection mode (13) starts no switch here: the local
    // process that takes it reports no session mode back, so nothing would
    // end the holding. This side's own connection mode does (see the
    // outgoing filter), and the interface's session mode ends it.
    if (command.GetCommandType() == direction::request::kType)
    {
        HandleDirectionHandshake(command, true);
    }
}

bool DirectionControl::FilterIncomingMeetingCommand(klhelper::BCommand& command)
{
    if (command.GetCommandType() != meetingcommand::kPresenterHandover)
    {
        return false;
    }
    KLSessionInformation& session = GetSession();
    switch (m_presenterState.load())
    {
        case kPresenterChanging:
            return true;
        case kPresenterRequested:
        {
            const auto confirm =
                command.GetParamUChar(meetingcommand::presenterhandover::kParamConfirmed);
            if (confirm.first != 0 && confirm.second != 0)
            {
                klhelper::Log(klhelper::LogFormat(L"DirectionControl[%1%]::"
                                                  L"FilterIncomingMeetingCommand(): New "
                                                  L"presenter confirmed") %
                                  session.logNumber,
                              klhelper::LogLevelVerbose);
                if (session.setup && session.setup->streamManager)
                {
                    session.setup->streamManager->CloseOwnScreenStreams();
                }
            }
            else
            {
                klhelper::Log(klhelper::LogFormat(L"DirectionControl[%1%]::"
                                                  L"FilterIncomingMeetingCommand(): Presenter "
                                                  L"change refused") %
                                  session.logNumber,
                              klhelper::LogLevelVerbose);
            }
            m_presenterState.store(kPresenterIdle);
            break;
        }
        default:
            m_presenterState.store(kPresenterChanging);
            break;
    }
    HandleDirectionHandshake(command, true);
    return false;
}

void DirectionControl::AfterOutgoingMeetingCommand(klhelper::BCommand& command)
{
    if (command.GetCommandType() != meetingcommand::kPresenterHandover)
    {
        return;
    }
    HandleDirectionHandshake(command, false);
    m_presenterState.store(kPresenterRequested);
}

void DirectionControl::HandleDirectionHandshake(const klhelper::BCommand& command, bool incoming)
{
    const bool accepting = IsAccepting(command);
    const int before = m_directionState.load();
    if (incoming)
    {
        if (accepting && before == kRequestSent)
        {
            SendSessionDirChange(true);
            return;
        }
        m_directionState.store(accepting ? kRequestReceived : kIdle);
    }
    else if (before == kRequestReceived)
    {
        if (accepting)
        {
            SendSessionDirChange(false);
            return;
        }
        m_directionState.store(kIdle);
    }
    else
    {
        m_directionState.store(kRequestSent);
    }
    if (before == kSwitching)
    {
        ReplayHeldCommands();
    }
}

bool DirectionControl::EnsureDesktopProcess()
{
    KLSessionInformation& session = GetSession();
    const SessionEnvironment environment = GetSessionEnvironment();
    if (session.osSession >= 0 &&
        (environment.runningProcessTypes(session.osSession) & kDcProcessDesktop) != 0)
    {
        return true;
    }
    const std::uint32_t endpoint = session.setup ? session.setup->localEndpoint : 0;
    const int osSession = environment.startDesktopProcess(endpoint);
    if (osSession < 0)
    {
        return false;
    }
    session.osSession = osSession;
    return true;
}

void DirectionControl::SendSessionDirChange(bool acceptedByPartner)
{
    KLSessionInformation& session = GetSession();
    if (!EnsureDesktopProcess())
    {
        klhelper::Log(klhelper::LogFormat(L"DirectionControl[%1%]::SendSessionDirChange(): could "
                                          L"not start desktop process") %
                          session.logNumber,
                      klhelper::LogLevelCritical);
        LeaveSwitching();
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"DirectionControl[%1%]::SendSessionDirChange() for "
                                      L"session %2%") %
                      session.logNumber % session.osSession,
                  klhelper::LogLevelInfo);
    m_directionState.store(kSwitching);

    using namespace direction::change;
    klhelper::BCommand change(kType);
    klhelper::AddParamUInt8(change, klhelper::BCommand::kParamCommandClass, kClass);
    change.AddParamUInt(klhelper::ipclink::ParamSessionId, session.sessionID);
    change.AddParamUInt(kParamKind, kKindChanged);
    change.AddParamUInt(kParamPartner, session.partnerID);
    change.AddParamUInt(kParamMode, static_cast<std::uint32_t>(session.sessionMode));
    change.AddParamUInt(kParamConnectedProcess, session.interfaceTarget);
    klhelper::AddParamUInt8(change, kParamAcceptedByPartner, acceptedByPartner ? 1 : 0);
    klhelper::AddParamUInt8(change, kParamModeFlag, session.sessionModeFlag ? 1 : 0);
    klhelper::AddParamUInt8(
        change, kParamPartnerCanMeetingCommands,
        session.setup && session.setup->partnerCanMeetingCommands.load() ? 1 : 0);
    change.AddParam(kParamSessionIdentifier, session.sessionIdentifier.ToString());
    if (session.ipcHandler)
    {
        session.ipcHandler->SendCommandToGUI(change, kDcMaskBoth);
    }
}

void DirectionControl::LeaveSwitching()
{
    if (m_directionState.exchange(kIdle) == kSwitching)
    {
        ReplayHeldCommands();
    }
}

void DirectionControl::ReplayHeldCommands()
{
    std::deque<klhelper::BCommand> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        held.swap(m_held);
    }
    KLSessionInformation& session = GetSession();
    if (!session.setup || !session.setup->klCommandReceiver)
    {
        return;
    }
    // A replayed command that starts a new switch has the ones after it held
    // again, behind it and in their order.
    for (auto& command : held)
    {
        session.setup->klCommandReceiver->ReceivedCommand(command);
    }
}

void DirectionControl::Process_SessionChangeMode(klhelper::BCommand& command,
                                                 std::uint32_t senderProcessType)
{
    KLSessionInformation& session = GetSession();
    const bool fullFeature = klhelper::IsEditionFullUnattendedOrPockethelp() &&
                             IsSet(command, direction::changemode::kParamFullFeature);
    const auto mode = command.GetParamUInt(direction::changemode::kParamMode);
    if (mode.first != 0)
    {
        session.sessionMode = static_cast<std::int32_t>(mode.second);
    }
    session.sessionModeFlag = IsSet(command, direction::changemode::kParamModeFlag);
    // The process that handles the session hears whom it is with.
    command.AddParamUInt(direction::changemode::kParamPartner, session.partnerID);

    if (senderProcessType == kDcProcessDesktop)
    {
        LeaveSwitching();
        if (fullFeature)
        {
            HandOverToInterface(command);
        }
    }
    else if (senderProcessType == kDcProcessInterface)
    {
        if (session.sessionMode == kDcSessionModeMeeting && !HandOverToDesktop(command))
        {
            return;
        }
        LeaveSwitching();
    }

    if (command.HasParam(direction::changemode::kParamDisplayName) && session.setup)
    {
        session.setup->connectText =
            command.GetParamString(direction::changemode::kParamDisplayName).second;
    }
    const bool meeting =
        session.sessionIdentifier.GetType() == klhelper::GenericSessionIdentifier::kMeetingLetter &&
        session.sessionIdentifier.GetNumber() != 0;
    if (meeting || !IsSet(command, direction::changemode::kParamMeetingParticipant))
    {
        return;
    }
    DecidePseudoRouter(command, fullFeature);
    if (session.sessionControl)
    {
        session.sessionControl->RegisterLocalParticipant();
    }
}

// A full-feature session the desktop process switched: the interface
// handles it from now on.
void DirectionControl::HandOverToInterface(klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    if (session.osSession == -1)
    {
        klhelper::Log(klhelper::LogFormat(L"DirectionControl[%1%]::"
                                          L"Process_SessionChangeMode(): could not get "
                                          L"valid windows session!") %
                          session.logNumber,
                      klhelper::LogLevelError);
    }
    session.interfaceTarget = kDcProcessInterface;
    if (session.ipcHandler)
    {
        session.ipcHandler->SendCommandToGUI(command, kDcProcessInterface);
    }
    if (session.osSession >= 0 &&
        (GetSessionEnvironment().runningProcessTypes(session.osSession) & kDcProcessDesktop) != 0 &&
        session.setup && session.setup->sessionControl)
    {
        session.setup->sessionControl->ReactivateOSSessionProcesses();
    }
}

// A meeting the interface switched: the desktop process handles it from now
// on; false when none could be started (the session closes).
bool DirectionControl::HandOverToDesktop(klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    if (!EnsureDesktopProcess())
    {
        klhelper::Log(klhelper::LogFormat(L"DirectionControl[%1%]::"
                                          L"Process_SessionChangeMode(): could not start "
                                          L"desktop process") %
                          session.logNumber,
                      klhelper::LogLevelError);
        if (session.sessionControl)
        {
            session.sessionControl->CloseSession(kDcReasonNoDesktopProcess);
        }
        return false;
    }
    session.interfaceTarget = kDcProcessDesktop;
    if (session.ipcHandler)
    {
        session.ipcHandler->SendCommandToGUI(command, kDcProcessDesktop);
    }
    return true;
}

void DirectionControl::DecidePseudoRouter(const klhelper::BCommand& command, bool fullFeature)
{
    KLSessionInformation& session = GetSession();
    bool run = session.interfaceTarget == kDcProcessDesktop;
    const auto supportKind = command.GetParamUInt(direction::changemode::kParamSupportKind);
    if (supportKind.first != 0 && session.sessionMode == kDcSessionModeSupport)
    {
        run = supportKind.second == direction::changemode::kSupportKindServed
                  ? session.interfaceTarget == kDcProcessInterface
                  : fullFeature || session.interfaceTarget == kDcProcessDesktop;
    }
    if (!session.pseudoRouter)
    {
        return;
    }
    if (run)
    {
        session.pseudoRouter->StartPseudoRouter();
    }
    else
    {
        session.pseudoRouter->StopPseudoRouter();
    }
}

void DirectionControl::Process_SessionDirectionChange(const klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    const auto wanted = command.GetParamUInt(direction::change::kParamKind);
    if (wanted.first != 0 && wanted.second == direction::change::kKindPresent)
    {
        const auto& guard = session.setup ? session.setup->localConnectionGuard : nullptr;
        if (guard && guard->TrySetHostMeeting())
        {
            BecomePresenter();
        }
        else
        {
            RefusePresenter();
        }
        return;
    }
    const std::uint32_t before = session.interfaceTarget;
    const std::uint32_t after =
        before == kDcProcessDesktop ? kDcProcessInterface : kDcProcessDesktop;
    session.interfaceTarget = after;
    klhelper::Log(klhelper::LogFormat(L"DirectionControl[%1%]::Process_SessionDirectionChange(): "
                                      L"Switch direction from %2% to %3%") %
                      session.logNumber % before % after,
                  klhelper::LogLevelInfo);
    if (after == kDcProcessInterface && session.setup && session.setup->sessionControl)
    {
        session.setup->sessionControl->ReactivateOSSessionProcesses();
    }
    LeaveSwitching();
}

void DirectionControl::BecomePresenter()
{
    KLSessionInformation& session = GetSession();
    // Only a meeting has a presenter, also before any session-mode command
    // named the session's mode: the local processes hear it with the change.
    session.sessionMode = kDcSessionModeMeeting;
    const auto& participants = session.participantManager;
    if (participants && participants->IsAllCapabilitiesMode())
    {
        participants->SetAllCapabilitiesMode(false);
    }
    SendSessionDirChange(true);
    if (!participants)
    {
        return;
    }
    const klhelper::ParticipantIdentifier own = participants->OwnIdentifier();
    const std::uint32_t roles =
        participants->GetParticipant(own).GetRoles() | klhelper::RolePresenter;
    const klhelper::ByteArrayTuple ownBytes = klhelper::SerializeParticipantIdentifier(own);

    klhelper::BCommand presenter(meetingcommand::kPresenterHandover);
    klhelper::AddParamUInt8(presenter, klhelper::BCommand::kParamCommandClass,
                            meetingcommand::kClass);
    presenter.AddParamUInt(meetingcommand::presenterhandover::kParamRoles, roles);
    klhelper::AddParamUInt8(presenter, meetingcommand::presenterhandover::kParamConfirmed, 1);
    presenter.AddParam(klhelper::BCommand::kParamTargetParticipant, ownBytes);
    klhelper::AddParamUInt8(presenter, klhelper::BCommand::kParamRouting, 1);
    presenter.AddParam(meetingcommand::kParamTarget, ownBytes);
    presenter.AddParam(meetingcommand::kParamSource, ownBytes);
    presenter.AddParamUInt(meetingcommand::kParamResult, 0);
    presenter.AddParamUInt(klhelper::ipclink::ParamSessionId, session.sessionID);
    participants->ForwardToSubscribers(presenter);
    participants->ChangeParticipantRole(own, roles);
}

void DirectionControl::RefusePresenter()
{
    KLSessionInformation& session = GetSession();
    const klhelper::ParticipantIdentifier own = session.participantManager
                                                    ? session.participantManager->OwnIdentifier()
                                                    : session.participantIdentifier;
    const klhelper::ByteArrayTuple ownBytes = klhelper::SerializeParticipantIdentifier(own);
    klhelper::BCommand refusal(direction::presenterrefused::kType,
                               klhelper::ParticipantIdentifier());
    klhelper::AddParamUInt8(refusal, klhelper::BCommand::kParamRouting, 1);
    refusal.AddParam(klhelper::BCommand::kParamTargetParticipant, ownBytes);
    refusal.AddParam(klhelper::BCommand::kParamParticipant, ownBytes);
    using namespace direction::presenterrefused;
    refusal.AddParamUInt(kParamReason, kReasonPresenterRefused);
    klhelper::AddParamUInt8(refusal, kParamGranted, 0);
    refusal.AddParamUInt(kParamRefused, 1);
    if (session.ipcHandler)
    {
        session.ipcHandler->SendCommandToGUI(refusal, kDcProcessInterface);
    }
}

}  // namespace klnetwork
