#include "gui/widgets/sessionlist/CKLWidgetSessionListMac.h"

#include <utility>

#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{

CKLWidgetSessionListMac::CKLWidgetSessionListMac(
    std::weak_ptr<IControl> control, bool collapsed,
    const std::shared_ptr<CServerClientBaseGUI>& session)
    : MacWidget(kWidgetTypeSessionList, std::move(control), kResizeMode, collapsed)
{
    RecordSession(session);
}

CKLWidgetSessionListMac::~CKLWidgetSessionListMac() = default;

void CKLWidgetSessionListMac::SetTimerSource(std::shared_ptr<GuiTimerSource> source)
{
    const std::lock_guard<std::mutex> lock(m_timersMutex);
    m_timerSource = std::move(source);
}

void CKLWidgetSessionListMac::CreateMediator(bool resizable, bool collapsed)
{
    MacWidget::CreateMediator(resizable, collapsed);
}

void CKLWidgetSessionListMac::Refresh(int) {}
std::vector<WidgetMenuEntry> CKLWidgetSessionListMac::GetMenuItems() const
{
    return GetPopupMenuItems();
}
void CKLWidgetSessionListMac::OnWidgetMenuItem(std::uint32_t identifier)
{
    OnWidgetPopupCommand(identifier);
}
void CKLWidgetSessionListMac::StartNominationTimer() {}
void CKLWidgetSessionListMac::StartDirectionChangeTimer() {}
void CKLWidgetSessionListMac::StopNominationTimer() {}
void CKLWidgetSessionListMac::RemoveEntryView(const klhelper::ParticipantIdentifier&) {}
void CKLWidgetSessionListMac::AddEntryView(const std::shared_ptr<ISessionListParticipantEntry>&) {}
std::wstring CKLWidgetSessionListMac::GetMeetingPassword() const
{
    return {};
}
void CKLWidgetSessionListMac::UpdateMeetingLocked() {}
void CKLWidgetSessionListMac::SetMyselfEntry(
    const std::weak_ptr<ISessionListParticipantEntry>& entry)
{
    CKLWidgetSessionList::SetMyselfEntry(entry);
}
void CKLWidgetSessionListMac::OnPendingParticipantAdded(
    const klhelper::ParticipantIdentifier& participant, const PendingParticipant& record)
{
    CKLWidgetSessionList::OnPendingParticipantAdded(participant, record);
}
void CKLWidgetSessionListMac::OnPendingParticipantRemoved(
    const klhelper::ParticipantIdentifier& participant)
{
    CKLWidgetSessionList::OnPendingParticipantRemoved(participant);
}
void CKLWidgetSessionListMac::UpdateMeetingInfo() {}
bool CKLWidgetSessionListMac::IsMeetingLocked() const
{
    return m_meetingLocked;
}
void CKLWidgetSessionListMac::InviteParticipants() {}
std::wstring CKLWidgetSessionListMac::GetConferenceCallText() const
{
    return {};
}

}  // namespace klgui
