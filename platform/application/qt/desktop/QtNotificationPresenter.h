#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/application/notifications/UserNotificationCenter.h"

class QObject;
class QString;
class QSystemTrayIcon;

namespace klplatform
{

// Shows the user notifications of the centre as messages of the desktop's
// tray (QSystemTrayIcon::showMessage) through the tray icon that the
// status item already has: a process shows one tray icon, not one more for
// its messages. Clicking the message activates the notice in the centre,
// as a click on a notice of the system does. Without a tray (a bare X
// server, the offscreen platform) or before a status item shows, the
// notices stay recorded in the centre only, which the log says once.
//
// The centre counts as available (IsAvailable) only while the desktop has a
// tray and the status item's icon shows there: otherwise the application
// shows its own notice windows, which a person sees.
//
// Threads: Present hands each notice to the thread of the Qt application
// object (the main thread), which shows it there; CanPresent answers on any
// thread, looking for the icon on the main thread and answering what it
// found last elsewhere (nothing before the first look). Made, flushed and destroyed on the main
// thread, after the Qt application object exists.
class QtNotificationPresenter final : public UserNotificationPresenter
{
public:
    // The tray icon to show messages by (null while there is none).
    using TrayIconSource = std::function<QSystemTrayIcon*()>;
    // Shows one message on the icon; the default is showMessage.
    using MessageShower =
        std::function<void(QSystemTrayIcon& icon, const QString& title, const QString& text)>;

    // `trayAvailable` tells whether the desktop has a tray; by default
    // QSystemTrayIcon::isSystemTrayAvailable, asked once, here.
    QtNotificationPresenter(UserNotificationCenter& center, TrayIconSource trayIcon,
                            const std::function<bool()>& trayAvailable = {},
                            MessageShower shower = {});
    ~QtNotificationPresenter() override;
    QtNotificationPresenter(const QtNotificationPresenter&) = delete;
    QtNotificationPresenter& operator=(const QtNotificationPresenter&) = delete;

    bool CanPresent() const override;
    void Present(const UserNotification& notification) override;

    // Main thread: shows every notice handed over so far now (tests call it
    // instead of waiting for the turn of the event loop).
    void Flush();

private:
    void ScheduleLocked();
    void Show(const UserNotification& notification);
    void LogOnceShownInApplicationOnly(const char* reason);
    void FollowClicksOf(QSystemTrayIcon* icon);

    UserNotificationCenter& m_center;
    const TrayIconSource m_trayIcon;
    const MessageShower m_shower;
    const std::atomic<bool> m_trayAvailable;
    // Whether the tray icon was there when last looked for.
    mutable std::atomic<bool> m_iconFound{false};
    std::unique_ptr<QObject> m_context;

    std::mutex m_mutex;
    std::vector<UserNotification> m_pending;
    bool m_flushQueued = false;

    // Main thread only.
    bool m_loggedInApplicationOnly = false;
    QSystemTrayIcon* m_followedIcon = nullptr;
    std::unique_ptr<QObject> m_clickContext;
    // The notice whose message the tray shows last (a click is on it).
    std::uint64_t m_shownSerial = 0;
};

}  // namespace klplatform
