#include "gui/widgets/sessionlist/CKLWidgetSessionList.h"

namespace klgui
{

CKLWidgetSessionList::CKLWidgetSessionList() = default;
CKLWidgetSessionList::~CKLWidgetSessionList() = default;

void CKLWidgetSessionList::InitWidget() {}
void CKLWidgetSessionList::OnConnectionClosing(bool) {}
void CKLWidgetSessionList::AddSession(const std::weak_ptr<CServerClientBaseGUI>& session,
                                      const std::weak_ptr<CServerClientBaseGUI>& replaced)
{
    IKLWidget::AddSession(session, replaced);
}
void CKLWidgetSessionList::OnSessionChanged(const std::weak_ptr<CServerClientBaseGUI>&) {}
void CKLWidgetSessionList::HandleEvent(klshared::eEventType,
                                       std::shared_ptr<klshared::CEventProperties>)
{
}
void CKLWidgetSessionList::SetMyselfEntry(const std::weak_ptr<ISessionListParticipantEntry>& entry)
{
    m_myselfEntry = entry;
}
std::weak_ptr<ISessionListParticipantEntry> CKLWidgetSessionList::GetMyselfEntry() const
{
    return m_myselfEntry;
}
void CKLWidgetSessionList::OnPendingParticipantAdded(const klhelper::ParticipantIdentifier&,
                                                     const PendingParticipant&)
{
}
void CKLWidgetSessionList::OnPendingParticipantRemoved(const klhelper::ParticipantIdentifier&) {}
void CKLWidgetSessionList::AddParticipantEntry(const std::shared_ptr<CServerClientBaseGUI>&,
                                               const klhelper::ParticipantIdentifier&)
{
}
void CKLWidgetSessionList::AddEntriesOfSession(const std::weak_ptr<CServerClientBaseGUI>&) {}
void CKLWidgetSessionList::AddEntry(const std::shared_ptr<CServerClientBaseGUI>&,
                                    const std::shared_ptr<ISessionListParticipantEntry>&)
{
}
void CKLWidgetSessionList::RemoveEntry(const klhelper::ParticipantIdentifier&) {}
void CKLWidgetSessionList::NotifyEntries(int) {}
void CKLWidgetSessionList::LockMeeting() {}
void CKLWidgetSessionList::SetMeetingLocked(bool) {}
void CKLWidgetSessionList::OnUnlockMeeting() {}
std::vector<WidgetMenuEntry> CKLWidgetSessionList::GetPopupMenuItems() const
{
    return {};
}
void CKLWidgetSessionList::OnWidgetPopupCommand(std::uint32_t) {}
CKLWidgetSessionList::EntryMap CKLWidgetSessionList::GetEntries() const
{
    return {};
}
CKLWidgetSessionList::PendingMap CKLWidgetSessionList::GetPendingParticipants() const
{
    return {};
}
std::shared_ptr<CServerClientBaseGUI> CKLWidgetSessionList::FindSession(std::uint32_t) const
{
    return nullptr;
}
void CKLWidgetSessionList::OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>&) {}
void CKLWidgetSessionList::OnSessionRemoved(const std::weak_ptr<CServerClientBaseGUI>&) {}
void CKLWidgetSessionList::RecordSession(const std::shared_ptr<CServerClientBaseGUI>&) {}
std::shared_ptr<CKLWidgetSessionList> CKLWidgetSessionList::SharedSessionList() const
{
    return std::dynamic_pointer_cast<CKLWidgetSessionList>(GetSelfWeak().lock());
}

}  // namespace klgui
