#include "gui/widgets/sessionlist/entries/CSessionListPartnerParticipantEntry.h"

#include <set>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/AskConfirmationCommand.h"
#include "core/wire/session/SessionDirectionCommands.h"
#include "gui/widgets/chat/IKLWidgetChat.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/sessionlist/entries/SessionListEntryHelpers.h"
#include "gui/widgets/sessionlist/entries/SessionListServices.h"
#include "network/meeting/MeetingCommands.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{

namespace keys = klshared::UserSettingsKeys;
using klhelper::ParticipantIdentifier;
using Manager = klclientbase::CParticipantManagerBase;

constexpr int kVisibleToMe = 2;
using sessionlist_entry::kAccessAllowed;
using sessionlist_entry::kAccessDenied;
using sessionlist_entry::kMeetingClass;
using sessionlist_entry::kSendDestination;
using sessionlist_entry::kSendFlags;
using sessionlist_entry::SocketIDOf;

// Whether the owner's rule of the subject opens it to a set that names
// `other`.
bool HasRightToward(const Manager& manager, const ParticipantIdentifier& owner,
                    const ParticipantIdentifier& other, std::uint32_t subject)
{
    const auto rule = manager.GetAccessRule(owner, subject);
    return rule && rule->type >= Manager::RulePresenter && rule->type <= Manager::RuleEverybody &&
           rule->participants.count(other) != 0;
}

std::shared_ptr<klshared::CPseudoSocket> SocketOfParticipant(
    const ParticipantIdentifier& participant)
{
    const auto find = GetSessionListServices().findSessionForParticipant;
    return find ? find(participant) : nullptr;
}

}  // namespace

CSessionListPartnerParticipantEntry::CSessionListPartnerParticipantEntry(
    std::weak_ptr<CServerClientBaseGUI> session, const ParticipantIdentifier& participant,
    const ParticipantIdentifier& myself)
    : CSessionListMeetingParticipantEntry(std::move(session), participant),
      m_myParticipantId(myself)
{
}

CSessionListPartnerParticipantEntry::~CSessionListPartnerParticipantEntry() = default;

bool CSessionListPartnerParticipantEntry::IsVisible() const
{
    const auto manager = KnownManager();
    return manager && manager->GetParticipantShownState(GetParticipantIdentifier()) == kVisibleToMe;
}

int CSessionListPartnerParticipantEntry::GetChatState(int kind) const
{
    if (!LockSession())
    {
        return kStateNotApplicable;
    }
    if (kind == 0)
    {
        return kStatePossible;
    }
    const auto manager = KnownManager();
    if (kind != 1 || !manager)
    {
        return kStateNotApplicable;
    }
    return manager->HasRights(m_myParticipantId, kSubjectRemoteControl, kRightChat)
               ? kStatePossible
               : kStateNotAllowed;
}

bool CSessionListPartnerParticipantEntry::HasLocalAuthority(int kind) const
{
    const auto manager = GetParticipantManager();
    if (!manager || !manager->HasParticipant(m_myParticipantId))
    {
        return false;
    }
    const bool presenter = manager->IsParticipantPresenter(m_myParticipantId);
    const bool organizer = manager->IsParticipantOrganizer(m_myParticipantId);
    switch (kind)
    {
        case kAuthorityPresenter:
            return presenter;
        case kAuthorityOrganizer:
        case kAuthorityOrganizerToo:
            return organizer;
        case kAuthorityAny:
            return presenter || organizer;
        case kAuthorityPresenterAndOrganizer:
            return presenter && organizer;
        default:
            return false;
    }
}

int CSessionListPartnerParticipantEntry::GetRemoteControlState() const
{
    const auto manager = GetParticipantManager();
    const ParticipantIdentifier participant = GetParticipantIdentifier();
    if (!manager || !manager->IsParticipantPresenter(m_myParticipantId) ||
        !manager->CanControlThisComputer(participant))
    {
        return kStateNotApplicable;
    }
    if (!manager->HasFeatureLevel25(participant))
    {
        return kStateNotAllowed;
    }
    return HasRightToward(*manager, participant, m_myParticipantId, kSubjectRemoteControl)
               ? kStatePossible
               : kStateNotAllowed;
}

bool CSessionListPartnerParticipantEntry::CanInvite() const
{
    return false;
}

bool CSessionListPartnerParticipantEntry::CanSetEverybodyVisible() const
{
    return false;
}

void CSessionListPartnerParticipantEntry::NominateOrganizer()
{
    if (!CheckVersionForOrganizer())
    {
        return;
    }
    const auto manager = GetParticipantManager();
    if (!manager)
    {
        return;
    }
    klhelper::CParticipant record = manager->GetParticipant(GetParticipantIdentifier());
    record.SetOrganizer(true);
    manager->SetParticipantRole(GetParticipantIdentifier(), record.GetRoles());
}

void CSessionListPartnerParticipantEntry::ChangePresenter()
{
    const auto session = LockSession();
    if (!session || !CheckVersionForPresenterHandover() ||
        !CheckAndSetAsPresenterNominatedId(GetParticipantIdentifier()))
    {
        return;
    }
    ApplyPresentationAutostart();
    const ParticipantIdentifier participant = GetParticipantIdentifier();
    if (session->GetEndpointSide() == kSessionKindIncoming)
    {
        klhelper::Log(
            klhelper::LogFormat(L"DC: Initiate(presenter) presenter handover to \"%1%\"") %
                participant.ToInt64(),
            klhelper::LogLevelInfo);
        RequestPresenterHandover(session);
        return;
    }
    const auto manager = session->GetParticipantManager();
    const ParticipantIdentifier current =
        manager ? manager->GetPresenter() : klhelper::InvalidParticipantIdentifier;
    const bool nobodyPresents = current == klhelper::InvalidParticipantIdentifier;
    const ParticipantIdentifier presenter = nobodyPresents ? participant : current;
    const auto socket = SocketOfParticipant(presenter);
    if (!socket)
    {
        return;
    }
    sessionlist_entry::WriteSetting(keys::ParticipantNominatedAsPresenter, participant.ToInt64());
    if (nobodyPresents)
    {
        klhelper::BCommand takeOver(kTakeOverType, participant);
        namespace askconfirmation = klhelper::askconfirmation;
        takeOver.AddParamUInt(askconfirmation::kParamSubject, kRequestPresenterHandover);
        takeOver.AddParam(askconfirmation::kParamTarget,
                          klhelper::SerializeParticipantIdentifier(m_myParticipantId));
        takeOver.AddParamUInt(
            askconfirmation::kParamCountDown,
            static_cast<std::uint32_t>(sessionlist_entry::ReadIntSetting(L"MsgBoxDefaultTimeout")));
        socket->Send(takeOver, kSendFlags, kSendDestination, nullptr, 0);
        klhelper::Log(klhelper::LogFormat(L"DC: Initiate(participant) participant \"%1%\" to take "
                                          L"over presentation while no presenter available") %
                          participant.ToInt64(),
                      klhelper::LogLevelInfo);
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"DC: Initiate(participant) presenter handover from "
                                          L"participant \"%1%\" to participant \"%2%\"") %
                          presenter.ToInt64() % participant.ToInt64(),
                      klhelper::LogLevelInfo);
        klhelper::BCommand handover(kHandoverType, kMeetingClass, nullptr);
        namespace meetingcommand = klnetwork::meetingcommand;
        handover.AddParam(meetingcommand::requesthandover::kParamNominee,
                          klhelper::SerializeParticipantIdentifier(participant));
        handover.AddParamUInt(meetingcommand::kParamResult, 0);
        handover.AddParam(meetingcommand::kParamTarget,
                          klhelper::SerializeParticipantIdentifier(presenter));
        socket->Send(handover, kSendFlags, kSendDestination, nullptr, 0);
    }
    ShowHandoverWaitBox(socket->GetSocketID());
}

void CSessionListPartnerParticipantEntry::RequestPresenterHandover(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const std::uint32_t boxID = SocketIDOf(*session);
    if (sessionlist_entry::HasOpenWaitingBox(*this, boxID))
    {
        return;  // the participant has not answered the last request yet
    }
    const auto actions = GetSessionListServices().incomingSessionActions;
    const auto incoming = actions ? actions(session) : nullptr;
    // A request that did not go out gets no answer: no box waits for one.
    if (!incoming ||
        !incoming->SendAccessControlRequest(kRequestPresenterHandover, GetParticipantIdentifier(),
                                            klhelper::InvalidParticipantIdentifier))
    {
        return;
    }
    ShowHandoverWaitBox(boxID);
}

void CSessionListPartnerParticipantEntry::ShowHandoverWaitBox(std::uint32_t socketID)
{
    sessionlist_entry::ShowWaitingBox(*this, L"IDS_PRESENTER_HANDOVER", socketID);
}

void CSessionListPartnerParticipantEntry::SetRemoteControl(bool enable)
{
    const auto session = LockSession();
    const auto manager = session ? session->GetParticipantManager() : nullptr;
    if (!manager || !manager->IsParticipantPresenter(m_myParticipantId))
    {
        return;
    }
    const auto param = session->GetConnectParam();
    if (!enable)
    {
        if (param)
        {
            param->accessControl.SetRemoteControl(kAccessDenied);
        }
        SendRemoteControlChange(false);
        return;
    }
    if (!CheckVersionForRemoteControl() ||
        !manager->CanControlThisComputer(GetParticipantIdentifier()))
    {
        return;
    }
    if (param)
    {
        param->accessControl.SetRemoteControl(kAccessAllowed);
    }
    SendRemoteControlChange(true);
}

void CSessionListPartnerParticipantEntry::SendRemoteControlChange(bool enable)
{
    const auto session = LockSession();
    if (!session)
    {
        return;
    }
    const ParticipantIdentifier participant = GetParticipantIdentifier();
    if (const auto manager = session->GetParticipantManager())
    {
        if (enable)
        {
            manager->MergeParticipantSet(participant, kSubjectRemoteControl, kRightRemoteControl,
                                         {m_myParticipantId});
        }
        else
        {
            manager->ClearAccessRule(participant, kSubjectRemoteControl);
        }
    }
    // The session's data side learns the participant's new right.
    session->RefreshDataTransceiverParticipants();
    klhelper::BCommand change(klhelper::sessiondirection::remotecontrol::kType, participant);
    const std::uint8_t forbid = enable ? 0 : 1;
    change.AddParam(klhelper::sessiondirection::remotecontrol::kParamWithdrawn, &forbid, 1);
    if (const auto socket = SocketOfParticipant(participant))
    {
        socket->Send(change, kSendFlags, kSendDestination, nullptr, 0);
    }
    CWidgetManager::GetInstance()->NotifyWidgetViewsOfSession(kWidgetTypeSessionList, session);
}

void CSessionListPartnerParticipantEntry::OpenChat()
{
    const auto widget = GetOrCreateWidget(kWidgetTypeChat);
    if (const auto chat = std::dynamic_pointer_cast<IKLWidgetChat>(widget))
    {
        chat->SelectChatPartner(GetParticipantIdentifier());
    }
}

bool CSessionListPartnerParticipantEntry::CanAssignRole(int role) const
{
    const auto manager = GetParticipantManager();
    if (!manager)
    {
        return false;
    }
    const ParticipantIdentifier participant = GetParticipantIdentifier();
    switch (role)
    {
        case kRolePresenter:
            return manager->CanBecomePresenter(participant) &&
                   manager->CanControl(m_myParticipantId, participant);
        case kRoleOrganizer:
            return manager->CanMakeOrganizer(m_myParticipantId, participant);
        default:
            return false;
    }
}

bool CSessionListPartnerParticipantEntry::CanRename() const
{
    const auto manager = GetParticipantManager();
    return manager && manager->IsParticipantOrganizer(m_myParticipantId);
}

bool CSessionListPartnerParticipantEntry::CheckVersionForPresenterHandover() const
{
    return CheckVersion(L"IDS_PRESENTER_HANDOVER_OLD_VERSION");
}

bool CSessionListPartnerParticipantEntry::CheckVersionForOrganizer() const
{
    return CheckVersion(L"IDS_ASSIGN_ORGANIZER_OLD_VERSION");
}

bool CSessionListPartnerParticipantEntry::CheckVersionForRemoteControl() const
{
    return CheckVersion(L"IDS_ENABLE_REMOTECONTROL_OLD_VERSION");
}

bool CSessionListPartnerParticipantEntry::CheckVersion(const wchar_t* oldVersionTextId) const
{
    const auto session = LockSession();
    if (!session)
    {
        return false;
    }
    const auto manager = session->GetParticipantManager();
    if (manager && manager->HasFeatureLevel25(GetParticipantIdentifier()))
    {
        return true;
    }
    sessionlist_entry::ShowNoticeModal(L"IDS_PARTNER_HAS_OLD_VERSION_CAPTION", oldVersionTextId);
    return false;
}

}  // namespace klgui
