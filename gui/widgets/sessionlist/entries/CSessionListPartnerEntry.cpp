#include "gui/widgets/sessionlist/entries/CSessionListPartnerEntry.h"

#include "core/logging/Logging.h"
#include "gui/widgets/chat/IKLWidgetChat.h"
#include "gui/widgets/control/IControl.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/sessionlist/CKLWidgetSessionList.h"
#include "gui/widgets/sessionlist/entries/SessionListEntryHelpers.h"
#include "gui/widgets/sessionlist/entries/SessionListServices.h"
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
using sessionlist_entry::HasOpenWaitingBox;
using sessionlist_entry::ReadInt64Setting;

constexpr int kSideIncoming = kSessionKindIncoming;
constexpr int kSideOutgoing = kSessionKindOutgoing;
using sessionlist_entry::kAccessAfterConfirmation;
using sessionlist_entry::kAccessAllowed;
using sessionlist_entry::kAccessDenied;
using sessionlist_entry::SocketIDOf;
// The connect parameters' mark of a session that changed direction.
constexpr std::uint32_t kDirectionChanged = 2;

klshared::TConnectionMode ConnectionModeOf(const CServerClientBaseGUI& session)
{
    const auto param = session.GetConnectParam();
    return param ? param->GetConnectionMode() : 0;
}

}  // namespace

CSessionListPartnerEntry::CSessionListPartnerEntry(
    std::weak_ptr<CServerClientBaseGUI> session, const klhelper::ParticipantIdentifier& participant)
    : SessionListParticipantEntryBase(std::move(session)), m_participantId(participant)
{
}

CSessionListPartnerEntry::~CSessionListPartnerEntry() = default;

klhelper::ParticipantIdentifier CSessionListPartnerEntry::GetParticipantIdentifier() const
{
    return m_participantId;
}

int CSessionListPartnerEntry::GetStreamID(int /*streamKind*/) const
{
    return 0;
}

bool CSessionListPartnerEntry::IsVisible() const
{
    return LockSession() != nullptr;
}

std::wstring CSessionListPartnerEntry::GetName() const
{
    return GetParticipantName(kNameOptions);
}

int CSessionListPartnerEntry::GetChatState(int /*kind*/) const
{
    const auto session = LockSession();
    return session && ConnectionModeOf(*session) == klshared::kRemoteControlConnection
               ? kStatePossible
               : kStateNotApplicable;
}

bool CSessionListPartnerEntry::HasLocalAuthority(int /*kind*/) const
{
    return false;
}

int CSessionListPartnerEntry::GetRemoteControlState() const
{
    const auto session = LockSession();
    if (!session || session->GetEndpointSide() != kSideIncoming)
    {
        return kStateNotApplicable;
    }
    const auto actions = GetSessionListServices().incomingSessionActions;
    const auto incoming = actions ? actions(session) : nullptr;
    if (!incoming)
    {
        return kStateNotApplicable;
    }
    const int local = incoming->GetLocalRemoteControl();
    const int applied = incoming->GetAppliedRemoteControl();
    const bool possible = (local == kAccessAllowed && applied == kAccessAllowed) ||
                          (applied == kAccessAfterConfirmation && local < kAccessDenied);
    if (!possible)
    {
        return kStateNotApplicable;
    }
    return incoming->IsPartnerInputDisabled() ? kStateNotAllowed : kStatePossible;
}

bool CSessionListPartnerEntry::HasRights(int /*subject*/, int /*bits*/) const
{
    return false;
}

bool CSessionListPartnerEntry::IsPartnerPresenter() const
{
    const auto manager = GetParticipantManager();
    return manager && manager->IsParticipantPresenter(m_participantId);
}

bool CSessionListPartnerEntry::CanRemove() const
{
    const auto manager = GetParticipantManager();
    return manager && (manager->AmIPresenter() || manager->IsParticipantPresenter(m_participantId));
}

bool CSessionListPartnerEntry::CanChangeDirection() const
{
    const auto session = LockSession();
    if (!session)
    {
        return false;
    }
    const auto param = session->GetConnectParam();
    if (param && param->IsPartnerVersionOld() && param->directionChanged != kDirectionChanged)
    {
        return false;
    }
    const auto manager = session->GetParticipantManager();
    const int side = session->GetEndpointSide();
    if ((side != kSideIncoming && side != kSideOutgoing) ||
        (manager && manager->GetParticipantCount() > 2))
    {
        return false;
    }
    if (side == kSideOutgoing)
    {
        return session->GetAccessControl().GetSwitchSides() != kAccessDenied &&
               IsPartnerPresenter();
    }
    return !param || param->accessControl.GetSwitchSides() != kAccessDenied;
}

bool CSessionListPartnerEntry::CanInvite() const
{
    const auto session = LockSession();
    return session && session->GetEndpointSide() == kSideIncoming &&
           sessionlist_entry::ReadBoolSetting(keys::PresentationRunning);
}

bool CSessionListPartnerEntry::CanSetEverybodyVisible() const
{
    return false;
}

void CSessionListPartnerEntry::SetRights(int /*subject*/, int /*bits*/, bool /*grant*/) {}

void CSessionListPartnerEntry::NominateOrganizer()
{
    const auto manager = GetParticipantManager();
    if (!manager)
    {
        return;
    }
    klhelper::CParticipant record = manager->GetParticipant(m_participantId);
    record.SetOrganizer(true);
    manager->SetParticipantRole(m_participantId, record.GetRoles());
}

void CSessionListPartnerEntry::ChangePresenter()
{
    const auto session = LockSession();
    if (!session)
    {
        return;
    }
    const std::int64_t running = ReadInt64Setting(keys::ParticipantStartedDirectionChange);
    if (klhelper::ParticipantIdentifier(running) != klhelper::InvalidParticipantIdentifier)
    {
        klhelper::Log(klhelper::LogFormat(L"CSessionListPartnerEntry::"
                                          L"ChangePresenterWithNonMeetingClient called while "
                                          L"already a direction change is running with %1%") %
                          running,
                      klhelper::LogLevelInfo);
        return;
    }
    bool started = false;
    switch (session->GetEndpointSide())
    {
        case kSideOutgoing:
            klhelper::Log(klhelper::LogFormat(L"DC: Initiate(client) change direction in remote "
                                              L"control session with \"%1%\"") %
                              m_participantId.ToInt64(),
                          klhelper::LogLevelInfo);
            started = session->StartDirectionChange(
                          true, static_cast<std::uint64_t>(m_participantId.ToInt64())) != 0;
            break;
        case kSideIncoming:
            klhelper::Log(L"DC: Initiate(server) change direction in remote control session",
                          klhelper::LogLevelInfo);
            started = RequestDirectionChange(session);
            break;
        default:
            return;
    }
    if (!started)
    {
        return;
    }
    sessionlist_entry::WriteSetting(keys::ParticipantStartedDirectionChange,
                                    m_participantId.ToInt64());
    const auto list = std::dynamic_pointer_cast<CKLWidgetSessionList>(
        CWidgetManager::GetInstance()->GetWidget(kWidgetTypeSessionList, session));
    if (list)
    {
        list->StartDirectionChangeTimer();
    }
}

bool CSessionListPartnerEntry::RequestDirectionChange(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const SessionListServices services = GetSessionListServices();
    const bool fileDataMoving =
        (services.anyOutgoingSessionBusy && services.anyOutgoingSessionBusy()) ||
        (services.anyIncomingFileTransfer && services.anyIncomingFileTransfer());
    if (fileDataMoving)
    {
        sessionlist_entry::ShowNoticeModal(L"IDS_FILETRANSFER_RUNNING_CAPTION",
                                           L"IDS_FILETRANSFERISRUNNING");
        return false;
    }
    const auto incoming =
        services.incomingSessionActions ? services.incomingSessionActions(session) : nullptr;
    if (!incoming)
    {
        return false;
    }
    if (session->GetAccessControl().GetSwitchSides() != kAccessAfterConfirmation)
    {
        return incoming->SendAccessControlRequest(kRequestDirectionChange, m_participantId,
                                                  klhelper::InvalidParticipantIdentifier);
    }
    const std::uint32_t boxID = SocketIDOf(*session);
    if (HasOpenWaitingBox(*this, boxID))
    {
        return false;  // the partner has not answered the last request yet
    }
    // A request that did not go out gets no answer: no box waits for one.
    if (!incoming->SendAccessControlRequest(kRequestChangeSides, m_participantId,
                                            klhelper::InvalidParticipantIdentifier))
    {
        return false;
    }
    sessionlist_entry::ShowWaitingBox(*this, L"IDS_ACCESS_ACCESSCONTROL_CAPTION", boxID);
    return true;
}

void CSessionListPartnerEntry::Remove()
{
    const auto session = LockSession();
    if (!session)
    {
        return;
    }
    const SessionListServices services = GetSessionListServices();
    const std::uint32_t sessionID = session->GetSessionID();
    if (const auto incoming =
            services.findIncomingSession ? services.findIncomingSession(sessionID) : nullptr)
    {
        incoming->SendRemoveParticipant(false, m_participantId);
        return;
    }
    const auto outgoing =
        services.findOutgoingSession ? services.findOutgoingSession(sessionID) : nullptr;
    if (!outgoing)
    {
        return;
    }
    const auto manager = outgoing->GetParticipantManager();
    const bool partnerLeads = m_participantId == outgoing->GetMyParticipantIdentifier() ||
                              (manager && manager->IsParticipantPresenter(m_participantId));
    if (!partnerLeads)
    {
        outgoing->SendRemoveParticipant(false, m_participantId);
        return;
    }
    switch (ConnectionModeOf(*outgoing))
    {
        case klshared::kRemoteControlConnection:
            if (const auto panel = outgoing->GetControlPanel())
            {
                panel->CloseAllConnections();
            }
            break;
        case klshared::kFileTransferConnection:
            if (services.closeFileTransfer)
            {
                services.closeFileTransfer(outgoing);
            }
            break;
        default:
            break;
    }
}

void CSessionListPartnerEntry::SetRemoteControl(bool enable)
{
    const auto session = LockSession();
    if (!session || session->GetEndpointSide() != kSideIncoming)
    {
        return;
    }
    const SessionListServices services = GetSessionListServices();
    const auto incoming =
        services.incomingSessionActions ? services.incomingSessionActions(session) : nullptr;
    if (!incoming)
    {
        return;
    }
    incoming->SetPartnerInputDisabled(!enable);
}

void CSessionListPartnerEntry::OpenChat()
{
    const auto widget = sessionlist_entry::GetOrCreateWidget(LockSession(), kWidgetTypeChat);
    if (const auto chat = std::dynamic_pointer_cast<IKLWidgetChat>(widget))
    {
        chat->SelectChatPartner(m_participantId);
    }
}

void CSessionListPartnerEntry::ShowConnectionInfo()
{
    sessionlist_entry::OpenConnectionInfo(m_connectionInfo, LockSession(), GetName());
}

bool CSessionListPartnerEntry::CanAssignRole(int /*role*/) const
{
    return false;
}

bool CSessionListPartnerEntry::CanRename() const
{
    return false;
}

bool CSessionListPartnerEntry::CanSeeMeetingPassword() const
{
    return false;
}

bool CSessionListPartnerEntry::CanSeeMeetingId() const
{
    return false;
}

bool CSessionListPartnerEntry::IsMeetingEntry() const
{
    return false;
}

bool CSessionListPartnerEntry::IsConnectionInfoVisible() const
{
    return klhelper::GetLogLevel() < klhelper::LogLevelInfo || IsPartnerPresenter();
}

int CSessionListPartnerEntry::GetEntryKind() const
{
    return kKindPartner;
}

std::wstring CSessionListPartnerEntry::GetEditName() const
{
    return std::wstring();
}

void CSessionListPartnerEntry::SetEditName(const std::wstring& /*name*/) {}

}  // namespace klgui
