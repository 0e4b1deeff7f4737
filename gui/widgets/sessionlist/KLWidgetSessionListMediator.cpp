#include "gui/widgets/sessionlist/KLWidgetSessionListMediator.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "gui/widgets/base/WidgetCommonViewController.h"
#include "gui/widgets/sessionlist/CKLWidgetSessionListMac.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListEntry.h"
#include "gui/widgets/sessionlist/entries/ISessionListParticipantEntry.h"
#include "gui/widgets/sessionlist/entries/SessionListServices.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace session_list_mediator
{

using Row = KLWidgetSessionListMediator::Row;

Row RowOf(const Notification& notification)
{
    const auto found = notification.userInfo.find(KLWidgetSessionListMediator::kNotificationObject);
    if (found == notification.userInfo.end())
    {
        return nullptr;
    }
    const Row* row = std::any_cast<Row>(&found->second);
    return row ? *row : nullptr;
}

}  // namespace session_list_mediator

using namespace session_list_mediator;

KLWidgetSessionListMediator::KLWidgetSessionListMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
    : MacWidgetMediator(std::move(widgetView), L"IDS_WIDGET_SESSIONLIST_TITLE_RC")
{
    InstallInviteReceiver();
    // The destructor removes the observers, waiting for a delivery that
    // runs on another thread, so they may refer to this object.
    auto& center = NotificationCenter::DefaultCenter();
    const auto observe = [this](bool admit)
    {
        return [this, admit](const Notification& notification)
        { DecidePending(RowOf(notification), admit); };
    };
    m_acceptObserver = center.AddObserver(kPendingAcceptNotification, observe(true));
    m_denyObserver = center.AddObserver(kPendingDenyNotification, observe(false));
}

KLWidgetSessionListMediator::~KLWidgetSessionListMediator()
{
    auto& center = NotificationCenter::DefaultCenter();
    center.RemoveObserver(m_acceptObserver);
    center.RemoveObserver(m_denyObserver);
}

void KLWidgetSessionListMediator::InstallInviteReceiver()
{
    static std::once_flag installed;
    std::call_once(installed,
                   []
                   {
                       NotificationCenter::DefaultCenter().AddObserver(
                           kInviteNotification,
                           [](const Notification& notification)
                           {
                               const auto found = notification.userInfo.find(kNotificationCallback);
                               if (found == notification.userInfo.end())
                               {
                                   return;
                               }
                               const auto* callback =
                                   std::any_cast<std::function<void()>>(&found->second);
                               if (callback && *callback)
                               {
                                   (*callback)();
                               }
                           });
                   });
}

std::shared_ptr<CKLWidgetSessionListMac> KLWidgetSessionListMediator::SessionListWidgetPtr() const
{
    return std::dynamic_pointer_cast<CKLWidgetSessionListMac>(GetWidgetView());
}

std::shared_ptr<KLWidgetSessionListViewController>
KLWidgetSessionListMediator::SessionListController() const
{
    return std::dynamic_pointer_cast<KLWidgetSessionListViewController>(GetController());
}

std::vector<Row> KLWidgetSessionListMediator::EntriesWithParticipantIdentifier(
    const klhelper::ParticipantIdentifier& participant) const
{
    std::vector<Row> found;
    std::copy_if(m_entries.begin(), m_entries.end(), std::back_inserter(found),
                 [&](const Row& row) { return row->GetParticipantIdentifier() == participant; });
    return found;
}

bool KLWidgetSessionListMediator::OwnsRow(const Row& row) const
{
    return row && std::find(m_entries.begin(), m_entries.end(), row) != m_entries.end();
}

void KLWidgetSessionListMediator::SetEntriesObserver(EntriesObserver observer)
{
    m_entriesObserver = std::move(observer);
}

void KLWidgetSessionListMediator::RowsChanged()
{
    if (m_entriesObserver)
    {
        m_entriesObserver();
    }
}

void KLWidgetSessionListMediator::AddEntryPtr(
    const std::shared_ptr<ISessionListParticipantEntry>& entry)
{
    if (!entry)
    {
        return;
    }
    const auto existing = EntriesWithParticipantIdentifier(entry->GetParticipantIdentifier());
    if (!existing.empty())
    {
        // A pending row that gets its entry is the admitted participant's
        // row from now on.
        existing.front()->SetEntry(entry);
        RowsChanged();
        return;
    }
    auto row = std::make_shared<KLWidgetSessionListEntry>(entry);
    row->LoadProfileImage();
    m_entries.push_back(std::move(row));
    RowsChanged();
}

void KLWidgetSessionListMediator::RemoveRows(const std::function<bool(const Row&)>& which)
{
    const auto removed = std::remove_if(m_entries.begin(), m_entries.end(), which);
    if (removed == m_entries.end())
    {
        return;
    }
    m_entries.erase(removed, m_entries.end());
    RowsChanged();
}

void KLWidgetSessionListMediator::RemoveEntryWithParticipantIdentifier(
    const klhelper::ParticipantIdentifier& participant)
{
    RemoveRows([&](const Row& row) { return row->GetParticipantIdentifier() == participant; });
}

void KLWidgetSessionListMediator::AddPendingParticipant(
    const klclientbase::PendingParticipant& record,
    const klhelper::ParticipantIdentifier& participant)
{
    if (!EntriesWithParticipantIdentifier(participant).empty())
    {
        return;
    }
    std::string pictureURL = record.pictureBaseURL;
    const auto accountID = static_cast<std::uint32_t>(record.accountID);
    if (pictureURL.empty() && accountID != 0 && IsAccountLoggedIn())
    {
        if (const auto lookup = GetSessionListServices().contactPictureBaseURL)
        {
            pictureURL = lookup(accountID).value_or(std::string());
        }
    }
    auto row =
        std::make_shared<KLWidgetSessionListEntry>(participant, record.name, accountID, pictureURL);
    row->LoadProfileImage();
    m_entries.push_back(std::move(row));
    RowsChanged();
}

void KLWidgetSessionListMediator::RemovePendingParticipantIdentifier(
    const klhelper::ParticipantIdentifier& participant)
{
    // A row that meanwhile got the admitted participant's entry stays.
    RemoveRows([&](const Row& row)
               { return row->IsPending() && row->GetParticipantIdentifier() == participant; });
}

void KLWidgetSessionListMediator::ResetEntries()
{
    if (m_entries.empty())
    {
        return;
    }
    m_entries.clear();
    RowsChanged();
}

void KLWidgetSessionListMediator::SetMeetingIdShown(bool shown)
{
    if (shown == m_meetingIdShown)
    {
        return;
    }
    m_meetingIdShown = shown;
    UpdateWidgetSize();
}

void KLWidgetSessionListMediator::SetMeetingPasswordShown(bool shown)
{
    if (shown == m_meetingPasswordShown)
    {
        return;
    }
    m_meetingPasswordShown = shown;
    UpdateWidgetSize();
}

void KLWidgetSessionListMediator::SetInviteButtonShown(bool shown)
{
    if (shown == m_inviteButtonShown)
    {
        return;
    }
    m_inviteButtonShown = shown;
    if (const auto controller = SessionListController())
    {
        controller->ButtonsShownChanged();
    }
}

void KLWidgetSessionListMediator::SetMeetingLockButtonShown(bool shown)
{
    if (shown == m_meetingLockButtonShown)
    {
        return;
    }
    m_meetingLockButtonShown = shown;
    if (const auto controller = SessionListController())
    {
        controller->ButtonsShownChanged();
    }
}

void KLWidgetSessionListMediator::SetMeetingIsLocked(bool locked)
{
    m_meetingIsLocked = locked;
    if (const auto controller = SessionListController())
    {
        controller->MeetingLockedChanged();
    }
}

std::wstring KLWidgetSessionListMediator::GetTitle() const
{
    const auto widget = SessionListWidgetPtr();
    if (!widget)
    {
        return {};
    }
    const auto session = widget->GetSession();
    const auto param = session ? session->GetConnectParam() : nullptr;
    if (param && param->GetConnectionMode() == klshared::kMeetingConnection)
    {
        std::wstring title = TranslateStringID(L"IDS_WIDGET_SESSIONLIST_TITLE");
        if (!title.empty())
        {
            return title;
        }
    }
    return TranslateStringID(L"IDS_WIDGET_SESSIONLIST_TITLE_RC");
}

std::wstring KLWidgetSessionListMediator::GetMeetingId() const
{
    return {};
}

std::wstring KLWidgetSessionListMediator::GetMeetingPassword() const
{
    const auto widget = SessionListWidgetPtr();
    return widget ? widget->GetMeetingPassword() : std::wstring();
}

bool KLWidgetSessionListMediator::IsAccountLoggedIn() const
{
    const auto services = GetSessionListServices();
    return services.contactListExists && services.contactListExists() &&
           services.contactListSignedIn && services.contactListSignedIn();
}

void KLWidgetSessionListMediator::InviteParticipants()
{
    if (const auto widget = SessionListWidgetPtr())
    {
        widget->InviteParticipants();
    }
}

void KLWidgetSessionListMediator::ChangeMeetingLockedSetting(bool locked)
{
    const auto widget = SessionListWidgetPtr();
    if (!widget)
    {
        return;
    }
    if (locked)
    {
        widget->LockMeeting();
    }
    else
    {
        widget->OnUnlockMeeting();
    }
}

void KLWidgetSessionListMediator::PendingParticipantAccept(const Row& row)
{
    DecidePending(row, true);
}

void KLWidgetSessionListMediator::PendingParticipantDeny(const Row& row)
{
    DecidePending(row, false);
}

void KLWidgetSessionListMediator::DecidePending(const Row& row, bool admit)
{
    // Identifiers are the session's own: another list's row names a
    // participant of another meeting.
    if (!OwnsRow(row))
    {
        return;
    }
    const auto widget = SessionListWidgetPtr();
    const auto manager = widget ? widget->GetParticipantManager() : nullptr;
    if (!manager)
    {
        return;
    }
    const auto participant = row->GetPendingParticipantIdentifier();
    if (admit)
    {
        manager->AcceptPendingParticipant(participant);
    }
    else
    {
        manager->DenyPendingParticipant(participant);
    }
}

void KLWidgetSessionListMediator::TitleDidChange()
{
    if (const auto controller = GetController())
    {
        controller->GetCommonViewController().SetTitle(GetTitle());
    }
}

void KLWidgetSessionListMediator::LoadProfileImages()
{
    for (const auto& row : m_entries)
    {
        row->LoadProfileImage();
    }
}

void KLWidgetSessionListMediator::ReloadEntries()
{
    const std::weak_ptr<KLWidgetSessionListViewController> controller = SessionListController();
    const auto refresh = [controller]
    {
        if (const auto live = controller.lock())
        {
            live->RefreshEntries();
        }
    };
    if (const auto main = GetMainThreadCall())
    {
        main->PostAsync(refresh);
    }
    else
    {
        refresh();
    }
}

}  // namespace klgui
