#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/boxes/KLSingleton.h"
#include "gui/mainwindow/notifications/LegacyNotificationWindowController.h"
#include "gui/mainwindow/notifications/NotificationData.h"
#include "platform/application/notifications/UserNotificationCenter.h"

namespace klgui
{

// The key under which a system notice carries its archived record.
constexpr const char* kUserNotificationDataKey = "UserNotificationDataKey";

// A system notice's record: attaching archives it into the notice's user
// information (replacing what was there; nothing for an empty record);
// reading answers the live record, or nothing once it was discarded.
void SetNotificationData(klplatform::UserNotification& notification,
                         const std::shared_ptr<NotificationData>& data);
std::shared_ptr<NotificationData> GetNotificationData(
    const klplatform::UserNotification& notification);

// Decides how the interface's notices are shown and keeps the open
// notification windows, in the order they were shown: a notice of a
// non-zero id that an open window shows replaces that window's notice,
// any other gets a window of its own. Notices of the main window's logic
// always take the window form; the system notification centre's form is
// kept for callers that choose it, and this platform has no such centre.
//
// Threads: any thread. The windows are made, updated, closed and listed
// and unlisted on the main thread (calls from other threads are queued
// there); CanBeReused and the list's readers take a copy under a lock.
// CanBeReused counts the notices still queued for the main thread as shown,
// so that a notice updated again before its window opened keeps its id.
class NotificationPool : public KLSingleton<NotificationPool>,
                         public klplatform::UserNotificationCenterDelegate,
                         public std::enable_shared_from_this<NotificationPool>
{
public:
    using Handler = std::function<void()>;
    using Window = LegacyNotificationWindowController;

    NotificationPool();
    ~NotificationPool() override;

    // Whether the system has a user notification centre (never here).
    static bool NotificationCenterAvailable();
    // Runs `work` at once on the main thread (or where the process has no
    // main-thread dispatcher), else queues it there.
    static void OnMainThread(const std::function<void()>& work);

    void SetEnvironment(NotificationWindowEnvironment environment);
    NotificationWindowEnvironment GetEnvironment() const;
    void SetUserNotificationCenter(klplatform::UserNotificationCenter& center);

    // Builds a record of the main window's logic (the product's title when
    // `infoTitle` is empty; `timeout` in seconds) and shows it as a window.
    void ShowNotificationFromTrayNotification(
        const std::wstring& text, const std::wstring& infoTitle, unsigned notifyId, double timeout,
        bool isInProgress, Handler closeCallback, Handler windowClickCallback, unsigned flags,
        unsigned accountId, const std::string& accountPictureURL, unsigned iconType);
    // The notification centre when there is one, else a window.
    void PostNotificationData(const std::shared_ptr<NotificationData>& data);
    void PostNotificationCenterData(const std::shared_ptr<NotificationData>& data);
    void PostLegacyNotificationData(const std::shared_ptr<NotificationData>& data);
    bool CanBeReused(unsigned notifyId, unsigned flags) const;
    // Runs the close control of every window of that id (none for 0).
    void DismissNotificationWithId(unsigned notifyId);
    // Takes the delivered in-progress notices of that id out of the centre
    // and discards their records.
    void RemoveDeliveredNotificationsForNotifyId(unsigned notifyId,
                                                 klplatform::UserNotificationCenter& center);

    void Add(const std::shared_ptr<Window>& window);
    void Remove(const Window* window);
    std::shared_ptr<Window> Last() const;
    std::vector<std::shared_ptr<Window>> NotificationWindows() const;

    bool ShouldPresent(const klplatform::UserNotification& notification) override;
    void DidDeliver(const klplatform::UserNotification& notification) override;
    void DidActivate(const klplatform::UserNotification& notification) override;

private:
    void PostLegacyOnMainThread(const std::shared_ptr<NotificationData>& data);
    std::vector<std::shared_ptr<Window>> WindowsOfId(unsigned notifyId) const;
    klplatform::UserNotificationCenter& Center() const;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Window>> m_windows;
    // The notify IDs of notices on their way to the main thread, once per
    // notice: a window for them is as good as open to CanBeReused.
    std::multiset<unsigned> m_pendingIds;
    NotificationWindowEnvironment m_environment;
    klplatform::UserNotificationCenter* m_center;
};

}  // namespace klgui
