#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/base/WidgetBaseViewController.h"

namespace klplatform
{
class ButtonView;
class ImageButtonView;
class ScrollAreaView;
class StackView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class KLWidgetSessionListEntry;
class KLWidgetSessionListMediator;
class KLWidgetSessionListParticipantBaseController;

// The participant list's box: the meeting ID and password lines, the
// "Invite" and "Lock" buttons and the list of rows, one per visible row
// object of the mediator (sorted by name, then by pending name), each shown
// by its row controller (KLWidgetSessionListCollectionView chooses it).
//
// The mediator calls RefreshEntries when its rows change,
// MeetingLockedChanged when the meeting's lock changes, ButtonsShownChanged
// when the invite or lock button comes or goes, and UpdateWidgetSize when
// the meeting ID or password line comes or goes.
//
// Threads: the main thread; RefreshEntries and UpdateWidgetSize move a call
// from another thread there (without waiting).
class KLWidgetSessionListViewController : public WidgetBaseViewController
{
public:
    static constexpr const char* kViewName = "KLWidgetSessionListView";
    static constexpr CSize kContentSize{240, 100};
    // The list's rows: 26 points each, scrolling from 12 rows on.
    static constexpr double kRowHeight = 26;
    static constexpr std::size_t kMaxVisibleRows = 12;
    static constexpr const char* kInviteButton = "Invite";
    static constexpr const char* kLockButton = "Lock";
    static constexpr const char* kMeetingIdLabel = "Meeting ID";
    static constexpr const char* kMeetingPasswordLabel = "Password";
    // Posted when a signed-in account invites: a receiver offers its own
    // invitation and may fall back to the callback (the mediator's).
    static constexpr const char* kInviteNotification = "KLWidgetSessionListInviteNotification";
    static constexpr const char* kInviteMeetingIdKey =
        "KLWidgetSessionListInviteNotificationMeetingIdKey";
    static constexpr const char* kInviteMeetingPasswordKey =
        "KLWidgetSessionListInviteNotificationMeetingPasswordKey";
    // The callback (a std::function<void()>) goes under the mediator's
    // kNotificationCallback, "KLWidgetSessionListInviteNotificationCallbackKey".
    // The lock button's pictures.
    static constexpr const char* kLockClosedImage = "widget_session_list_lock_closed";
    static constexpr const char* kLockClosedClickImage = "widget_session_list_lock_closed_click";
    static constexpr const char* kLockOpenImage = "widget_session_list_lock_open";
    static constexpr const char* kLockOpenClickImage = "widget_session_list_lock_open_click";

    KLWidgetSessionListViewController(std::weak_ptr<KLWidgetMediator> mediator, bool resizable,
                                      bool expanded);
    ~KLWidgetSessionListViewController() override;

    std::shared_ptr<KLWidgetSessionListMediator> GetSessionListMediator() const;

    // Takes the mediator's rows, tells every shown row to re-read its
    // values and lays the box out again when the number of shown rows
    // changed.
    void RefreshEntries();
    // The rows offered to the list (hidden ones included) and those shown,
    // in their order.
    const std::vector<std::shared_ptr<KLWidgetSessionListEntry>>& GetDisplayEntries() const;
    std::vector<std::shared_ptr<KLWidgetSessionListEntry>> GetArrangedEntries() const;
    // The list's height for that many rows.
    static double ListHeight(std::size_t rows);

    void MeetingLockedChanged();
    void ButtonsShownChanged();
    std::string GetLockImage() const { return m_lockImage; }
    std::string GetLockImageAlternate() const { return m_lockImageAlternate; }

    // The buttons' actions.
    void InviteParticipants();
    // Queued: runs after the button's own handling.
    void LockMeeting();

    void UpdateWidgetSize() override;
    // The list's frame as the last layout gave it (x, y from the bottom).
    klplatform::WindowFrame GetListFrame() const { return m_listFrame; }

protected:
    void BuildContent(klplatform::HeadlessWindow& window) override;

private:
    // Off the main thread: queues the step there (not waited for) and
    // answers true; on it (or without a main thread) false.
    bool PostedToMainThread(void (KLWidgetSessionListViewController::*step)());
    void ShowArrangedRows();
    void ShowMeetingLines();

    std::vector<std::shared_ptr<KLWidgetSessionListEntry>> m_displayEntries;
    std::vector<std::shared_ptr<KLWidgetSessionListParticipantBaseController>> m_rowControllers;
    std::string m_lockImage = kLockOpenImage;
    std::string m_lockImageAlternate = kLockOpenClickImage;
    klplatform::WindowFrame m_listFrame{};
    // The number of rows the list showed last.
    std::size_t m_arrangedCount = 0;
    // Made by BuildContent.
    std::shared_ptr<klplatform::StackView> m_rows;
    std::shared_ptr<klplatform::ScrollAreaView> m_scroll;
    std::shared_ptr<klplatform::TextView> m_meetingId;
    std::shared_ptr<klplatform::TextView> m_meetingPassword;
    std::shared_ptr<klplatform::ButtonView> m_invite;
    std::shared_ptr<klplatform::ImageButtonView> m_lock;
};

}  // namespace klgui
