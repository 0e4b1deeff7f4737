#include "gui/widgets/sessionlist/entries/CSessionListMeetingParticipantEntry.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/SessionDirectionCommands.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/sessionlist/CKLWidgetSessionList.h"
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

// Stream kinds name the stream types 1 to 26 one for one.
constexpr int kFirstStreamKind = 1;
constexpr int kLastStreamKind = 26;
// A participant's value 104: 2 while it has not decided, 1 to present at
// once.
constexpr std::uint32_t kPresentationUndecided = 2;
constexpr std::uint32_t kPresentationAutostart = 1;
constexpr int kSessionStatePresenting = 1;
// Meeting permissions: the meeting ID and lock, the password.
constexpr std::uint32_t kPermissionMeetingId = 4;
constexpr std::uint32_t kPermissionMeetingPassword = 5;
constexpr std::uint8_t kSelfHandoverType = 18;
using sessionlist_entry::kMeetingClass;
using sessionlist_entry::kSendDestination;
using sessionlist_entry::kSendFlags;

}  // namespace

// --- Meeting rows.

CSessionListMeetingParticipantEntry::CSessionListMeetingParticipantEntry(
    std::weak_ptr<CServerClientBaseGUI> session, const klhelper::ParticipantIdentifier& participant)
    : SessionListParticipantEntryBase(std::move(session)), m_participantId(participant)
{
}

CSessionListMeetingParticipantEntry::~CSessionListMeetingParticipantEntry() = default;

klhelper::ParticipantIdentifier CSessionListMeetingParticipantEntry::GetParticipantIdentifier()
    const
{
    return m_participantId;
}

int CSessionListMeetingParticipantEntry::GetStreamID(int streamKind) const
{
    const auto manager = GetParticipantManager();
    if (!manager || streamKind < kFirstStreamKind || streamKind > kLastStreamKind)
    {
        return 0;
    }
    const std::uint32_t subject = klclientbase::CParticipantManagerBase::GetStreamSubject(
        static_cast<std::uint32_t>(streamKind));
    return static_cast<int>(manager->FindStreamId(m_participantId, subject));
}

std::wstring CSessionListMeetingParticipantEntry::GetName() const
{
    return GetParticipantName(kNameOptions);
}

bool CSessionListMeetingParticipantEntry::HasRights(int subject, int bits) const
{
    const auto manager = GetParticipantManager();
    return manager && manager->HasRights(m_participantId, static_cast<std::uint32_t>(subject),
                                         static_cast<std::uint32_t>(bits));
}

bool CSessionListMeetingParticipantEntry::CanRemove() const
{
    const auto manager = GetParticipantManager();
    return manager && GetEntryKind() != kKindMyself && manager->AmIOrganizer();
}

bool CSessionListMeetingParticipantEntry::CanChangeDirection() const
{
    return false;
}

void CSessionListMeetingParticipantEntry::SetRights(int subject, int bits, bool grant)
{
    const auto manager = GetParticipantManager();
    if (!manager)
    {
        return;
    }
    const auto rightSubject = static_cast<std::uint32_t>(subject);
    const auto rightBits = static_cast<std::uint32_t>(bits);
    if (grant)
    {
        manager->AddRights(m_participantId, rightSubject, rightBits);
    }
    else
    {
        manager->RemoveRights(m_participantId, rightSubject, rightBits);
    }
}

void CSessionListMeetingParticipantEntry::NominateOrganizer() {}

void CSessionListMeetingParticipantEntry::Remove()
{
    const auto session = LockSession();
    if (!session)
    {
        return;
    }
    session->SendRemoveParticipant(false, m_participantId);
    const auto manager = session->GetParticipantManager();
    if (!manager)
    {
        return;
    }
    // A removed participant is no longer let in without asking, by its
    // machine nor by its account. A participant without an account has none
    // to forget (0 stands for every such participant).
    manager->RemoveAutoAcceptId(static_cast<std::uint32_t>(m_participantId.GetHigh()), false);
    if (const std::uint32_t accountID = GetAccountID(); accountID != 0)
    {
        manager->RemoveAutoAcceptId(accountID, true);
    }
}

void CSessionListMeetingParticipantEntry::SetRemoteControl(bool /*enable*/) {}

void CSessionListMeetingParticipantEntry::ShowConnectionInfo()
{
    sessionlist_entry::OpenConnectionInfo(m_connectionInfo, LockSession(), GetName());
}

bool CSessionListMeetingParticipantEntry::CanRename() const
{
    return false;
}

bool CSessionListMeetingParticipantEntry::CanSeeMeetingPassword() const
{
    return false;
}

bool CSessionListMeetingParticipantEntry::CanSeeMeetingId() const
{
    return false;
}

bool CSessionListMeetingParticipantEntry::IsMeetingEntry() const
{
    return true;
}

bool CSessionListMeetingParticipantEntry::IsConnectionInfoVisible() const
{
    return klhelper::GetLogLevel() < klhelper::LogLevelInfo && GetEntryKind() == kKindMyself;
}

int CSessionListMeetingParticipantEntry::GetEntryKind() const
{
    return kKindMeetingParticipant;
}

std::wstring CSessionListMeetingParticipantEntry::GetEditName() const
{
    const auto session = LockSession();
    return session && session->GetParticipantManager()
               ? session->GetParticipantName(m_participantId, kEditNameOptions)
               : std::wstring();
}

void CSessionListMeetingParticipantEntry::SetEditName(const std::wstring& name)
{
    const auto manager = GetParticipantManager();
    if (manager && !name.empty() && CanRename())
    {
        manager->SetParticipantName(m_participantId, name);
    }
}

bool CSessionListMeetingParticipantEntry::IsParticipantKnown() const
{
    return KnownManager() != nullptr;
}

std::shared_ptr<klshared::CParticipantManager> CSessionListMeetingParticipantEntry::KnownManager()
    const
{
    auto manager = GetParticipantManager();
    return manager && manager->HasParticipant(m_participantId) ? manager : nullptr;
}

bool CSessionListMeetingParticipantEntry::CheckAndSetAsPresenterNominatedId(
    const klhelper::ParticipantIdentifier& nominee)
{
    const auto session = LockSession();
    const std::int64_t pending =
        sessionlist_entry::ReadInt64Setting(keys::ParticipantNominatedAsPresenter);
    if (!session ||
        klhelper::ParticipantIdentifier(pending) != klhelper::InvalidParticipantIdentifier)
    {
        klhelper::Log(klhelper::LogFormat(L"CSessionListMeetingParticipantEntry::"
                                          L"CheckAndSetAsPresenterNominatedId nominated pid %1% "
                                          L"not unknown ") %
                          pending,
                      klhelper::LogLevelWarning);
        return false;
    }
    sessionlist_entry::WriteSetting(keys::ParticipantNominatedAsPresenter, nominee.ToInt64());
    // An incoming session's list serves every incoming session.
    const std::shared_ptr<CServerClientBaseGUI> listed =
        session->GetEndpointSide() == kSessionKindIncoming ? nullptr : session;
    const auto list = std::dynamic_pointer_cast<CKLWidgetSessionList>(
        CWidgetManager::GetInstance()->GetWidget(kWidgetTypeSessionList, listed));
    if (list)
    {
        list->StartNominationTimer();
    }
    return true;
}

void CSessionListMeetingParticipantEntry::ApplyPresentationAutostart()
{
    const auto manager = GetParticipantManager();
    if (!manager)
    {
        return;
    }
    const klhelper::CParticipant myself = manager->GetMyParticipant();
    const int sessionState = sessionlist_entry::ReadIntSetting(keys::Current_Session_State);
    if (myself.GetParam104() != kPresentationUndecided)
    {
        return;
    }
    const bool autostart =
        sessionlist_entry::ReadBoolSetting(keys::AccessControl_AC_Pres_Autostart);
    const bool presenting = myself.IsPresenter();
    if ((sessionState == kSessionStatePresenting && presenting) || (autostart && !presenting))
    {
        manager->SetParticipantParam104(m_participantId, kPresentationAutostart);
    }
}

std::shared_ptr<IKLWidget> CSessionListMeetingParticipantEntry::GetOrCreateWidget(WidgetType type)
{
    return sessionlist_entry::GetOrCreateWidget(LockSession(), type);
}

// --- The local participant's row.

CSessionListMyselfParticipantEntry::CSessionListMyselfParticipantEntry(
    std::weak_ptr<CServerClientBaseGUI> session, const klhelper::ParticipantIdentifier& myself)
    : CSessionListMeetingParticipantEntry(std::move(session), myself)
{
}

bool CSessionListMyselfParticipantEntry::IsVisible() const
{
    return IsParticipantKnown();
}

int CSessionListMyselfParticipantEntry::GetChatState(int /*kind*/) const
{
    return kStateNotApplicable;
}

bool CSessionListMyselfParticipantEntry::HasLocalAuthority(int kind) const
{
    const auto manager = KnownManager();
    if (!manager)
    {
        return false;
    }
    switch (kind)
    {
        case kAuthorityOrganizer:
        case kAuthorityOrganizerToo:
        case kAuthorityAny:
            return manager->AmIOrganizer();
        default:
            return false;
    }
}

int CSessionListMyselfParticipantEntry::GetRemoteControlState() const
{
    return kStateNotApplicable;
}

bool CSessionListMyselfParticipantEntry::CanInvite() const
{
    const auto manager = KnownManager();
    return manager && manager->AmIOrganizer();
}

bool CSessionListMyselfParticipantEntry::CanSetEverybodyVisible() const
{
    return CanInvite();
}

void CSessionListMyselfParticipantEntry::ChangePresenter()
{
    const auto session = LockSession();
    if (!session)
    {
        return;
    }
    ApplyPresentationAutostart();
    const auto socket = session->GetPseudoSocket();
    const auto manager = session->GetParticipantManager();
    klhelper::ParticipantIdentifier presenter =
        manager ? manager->GetPresenter() : klhelper::InvalidParticipantIdentifier;
    // Nobody can hand the role over to the one who holds it: an own role
    // that shows nothing yet asks like a meeting without a presenter.
    if (presenter == GetParticipantIdentifier())
    {
        presenter = klhelper::InvalidParticipantIdentifier;
    }
    if (!socket || !CheckAndSetAsPresenterNominatedId(GetParticipantIdentifier()))
    {
        return;
    }
    if (presenter == klhelper::InvalidParticipantIdentifier)
    {
        namespace change = klhelper::sessiondirection::change;
        klhelper::BCommand nominate(change::kType, change::kClass, nullptr);
        nominate.AddParamUInt(change::kParamKind, change::kKindPresent);
        klhelper::Log(
            L"DC: Initiate(client) nominate myself as presenter, while no presenter "
            L"available",
            klhelper::LogLevelInfo);
        socket->Send(nominate, kSendFlags, kSendDestination, nullptr, 0);
        // Nothing more goes to the meeting until the network side appointed
        // the presenter.
        socket->SetEnabled(false);
        return;
    }
    klhelper::BCommand handover(kSelfHandoverType, kMeetingClass, nullptr);
    namespace meetingcommand = klnetwork::meetingcommand;
    handover.AddParam(meetingcommand::requesthandover::kParamNominee,
                      klhelper::SerializeParticipantIdentifier(GetParticipantIdentifier()));
    handover.AddParamUInt(meetingcommand::kParamResult, 0);
    handover.AddParam(meetingcommand::kParamTarget,
                      klhelper::SerializeParticipantIdentifier(presenter));
    klhelper::Log(klhelper::LogFormat(L"DC: Initiate(client) presenter handover from participant "
                                      L"\"%1%\" to myself") %
                      presenter.ToInt64(),
                  klhelper::LogLevelInfo);
    socket->Send(handover, kSendFlags, kSendDestination, nullptr, 0);
}

bool CSessionListMyselfParticipantEntry::StartPresentationOnAutostart()
{
    const auto manager = GetParticipantManager();
    if (!manager || !manager->AmIOrganizer() || !manager->AmIPresenter() ||
        manager->GetMyParticipantIdentifier() != GetParticipantIdentifier() ||
        !sessionlist_entry::ReadBoolSetting(keys::AccessControl_AC_Pres_Autostart) ||
        sessionlist_entry::ReadIntSetting(keys::Current_Session_State) == kSessionStatePresenting)
    {
        return false;
    }
    manager->SetParticipantParam104(GetParticipantIdentifier(), kPresentationAutostart);
    ChangePresenter();
    return true;
}

void CSessionListMyselfParticipantEntry::OpenChat() {}

bool CSessionListMyselfParticipantEntry::CanAssignRole(int role) const
{
    const auto manager = GetParticipantManager();
    if (!manager || role != kRolePresenter)
    {
        return false;
    }
    const klhelper::ParticipantIdentifier myself = GetParticipantIdentifier();
    return manager->CanBecomePresenter(myself) && manager->CanControl(myself, myself);
}

bool CSessionListMyselfParticipantEntry::CanRename() const
{
    return true;
}

bool CSessionListMyselfParticipantEntry::CanSeeMeetingPassword() const
{
    const auto manager = KnownManager();
    return manager &&
           manager->HasGeneralRight(GetParticipantIdentifier(), kPermissionMeetingPassword);
}

bool CSessionListMyselfParticipantEntry::CanSeeMeetingId() const
{
    const auto session = LockSession();
    const auto param = session ? session->GetConnectParam() : nullptr;
    const auto manager = KnownManager();
    return manager && param && param->GetConnectionMode() == klshared::kMeetingConnection &&
           manager->HasGeneralRight(GetParticipantIdentifier(), kPermissionMeetingId);
}

int CSessionListMyselfParticipantEntry::GetEntryKind() const
{
    return kKindMyself;
}

void CSessionListMyselfParticipantEntry::SetEditName(const std::wstring& name)
{
    if (!GetParticipantManager())
    {
        return;
    }
    CSessionListMeetingParticipantEntry::SetEditName(name);
    if (!name.empty())
    {
        sessionlist_entry::WriteSetting(keys::Meeting_UserName, name);
    }
}

}  // namespace klgui
