#include "gui/widgets/sessionlist/KLWidgetSessionListMediator.h"

#include "gui/widgets/sessionlist/CKLWidgetSessionListMac.h"

namespace klgui
{

KLWidgetSessionListMediator::KLWidgetSessionListMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
    : MacWidgetMediator(std::move(widgetView), L"IDS_WIDGET_SESSIONLIST_TITLE_RC")
{
}

KLWidgetSessionListMediator::~KLWidgetSessionListMediator() = default;

std::shared_ptr<CKLWidgetSessionListMac> KLWidgetSessionListMediator::SessionListWidgetPtr() const
{
    return std::dynamic_pointer_cast<CKLWidgetSessionListMac>(GetWidgetView());
}

std::shared_ptr<KLWidgetSessionListViewController>
KLWidgetSessionListMediator::SessionListController() const
{
    return std::dynamic_pointer_cast<KLWidgetSessionListViewController>(GetController());
}

std::vector<KLWidgetSessionListMediator::Row>
KLWidgetSessionListMediator::EntriesWithParticipantIdentifier(
    const klhelper::ParticipantIdentifier&) const
{
    return {};
}
void KLWidgetSessionListMediator::SetEntriesObserver(EntriesObserver observer)
{
    m_entriesObserver = std::move(observer);
}
void KLWidgetSessionListMediator::AddEntryPtr(const std::shared_ptr<ISessionListParticipantEntry>&)
{
}
void KLWidgetSessionListMediator::RemoveEntryWithParticipantIdentifier(
    const klhelper::ParticipantIdentifier&)
{
}
void KLWidgetSessionListMediator::AddPendingParticipant(const klclientbase::PendingParticipant&,
                                                        const klhelper::ParticipantIdentifier&)
{
}
void KLWidgetSessionListMediator::RemovePendingParticipantIdentifier(
    const klhelper::ParticipantIdentifier&)
{
}
void KLWidgetSessionListMediator::ResetEntries() {}
void KLWidgetSessionListMediator::SetMeetingIdShown(bool shown)
{
    m_meetingIdShown = shown;
}
void KLWidgetSessionListMediator::SetMeetingPasswordShown(bool shown)
{
    m_meetingPasswordShown = shown;
}
std::wstring KLWidgetSessionListMediator::GetTitle() const
{
    return MacWidgetMediator::GetTitle();
}
std::wstring KLWidgetSessionListMediator::GetMeetingId() const
{
    return {};
}
std::wstring KLWidgetSessionListMediator::GetMeetingPassword() const
{
    return {};
}
bool KLWidgetSessionListMediator::IsAccountLoggedIn() const
{
    return false;
}
void KLWidgetSessionListMediator::InviteParticipants() {}
void KLWidgetSessionListMediator::ChangeMeetingLockedSetting(bool) {}
void KLWidgetSessionListMediator::PendingParticipantAccept(const Row&) {}
void KLWidgetSessionListMediator::PendingParticipantDeny(const Row&) {}
void KLWidgetSessionListMediator::TitleDidChange() {}
void KLWidgetSessionListMediator::LoadProfileImages() {}
void KLWidgetSessionListMediator::ReloadEntries() {}

}  // namespace klgui
