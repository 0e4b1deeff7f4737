/*
 * Carries notices from whatever thread hands them over to tray messages on the main thread.
 * Present adds a notice to a list under the mutex and queues at most one flush; Flush takes the
 * whole list and shows its notices in order. Show looks up the icon, connects its click signal
 * when the icon is a new one, and notes the serial that a click will activate. Without a tray the
 * notice is dropped here and one log line tells why.
 */
#include "platform/application/qt/desktop/QtNotificationPresenter.h"

#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QThread>

#include <utility>

#include "platform/machine/DesktopLog.h"

namespace klplatform
{
namespace
{

bool AskTrayAvailable(const std::function<bool()>& trayAvailable)
{
    return trayAvailable ? trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

void ShowTrayMessage(QSystemTrayIcon& icon, const QString& title, const QString& text)
{
    icon.showMessage(title, text, QSystemTrayIcon::Information);
}

}  // namespace

// The context object belongs to the thread that runs this constructor. CanPresent compares the
// current thread with it and queued flushes run on it, so making the presenter elsewhere would
// move both off the main thread.
QtNotificationPresenter::QtNotificationPresenter(UserNotificationCenter& center,
                                                 TrayIconSource trayIcon,
                                                 const std::function<bool()>& trayAvailable,
                                                 MessageShower shower)
    : m_center(center),
      m_trayIcon(std::move(trayIcon)),
      m_shower(shower ? std::move(shower) : MessageShower(ShowTrayMessage)),
      m_trayAvailable(AskTrayAvailable(trayAvailable)),
      m_context(std::make_unique<QObject>())
{
    if (!m_trayAvailable)
    {
        LogOnceShownInApplicationOnly("the desktop has no tray");
    }
}

QtNotificationPresenter::~QtNotificationPresenter()
{
    // Queued flushes go with the context; the click connection with its own.
    m_clickContext.reset();
    m_context.reset();
}

bool QtNotificationPresenter::CanPresent() const
{
    if (!m_trayAvailable)
    {
        return false;
    }
    // The status icons live on the main thread.
    if (QThread::currentThread() == m_context->thread())
    {
        m_iconFound = m_trayIcon && m_trayIcon() != nullptr;
    }
    return m_iconFound;
}

void QtNotificationPresenter::Present(const UserNotification& notification)
{
    if (!m_trayAvailable)
    {
        return;  // recorded by the centre; the log said so once
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.push_back(notification);
    ScheduleLocked();
}

void QtNotificationPresenter::ScheduleLocked()
{
    if (m_flushQueued)
    {
        return;
    }
    // The call is queued even from the main thread: Flush locks the mutex that the caller holds
    // here, so running it directly would deadlock.
    m_flushQueued = true;
    QMetaObject::invokeMethod(
        m_context.get(), [this] { Flush(); }, Qt::QueuedConnection);
}

void QtNotificationPresenter::Flush()
{
    std::vector<UserNotification> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pending.swap(m_pending);
        // Cleared under the same lock as the swap: a notice added later sees false and queues a
        // flush of its own, so none is left waiting in the list. The messages are then shown
        // without the lock, so Present does not wait for the tray.
        m_flushQueued = false;
    }
    for (const UserNotification& notification : pending)
    {
        Show(notification);
    }
}

void QtNotificationPresenter::Show(const UserNotification& notification)
{
    QSystemTrayIcon* const icon = m_trayIcon ? m_trayIcon() : nullptr;
    m_iconFound = icon != nullptr;
    if (!icon)
    {
        LogOnceShownInApplicationOnly("no status icon shows in the tray");
        return;
    }
    FollowClicksOf(icon);
    m_shownSerial = notification.serial;
    m_shower(*icon, QString::fromStdString(notification.title),
             QString::fromStdString(notification.informativeText));
}

void QtNotificationPresenter::FollowClicksOf(QSystemTrayIcon* icon)
{
    // The pointer is compared by address only. The destroyed handler below sets it to null, since
    // a new icon at the old address would otherwise pass for the followed one and get no click
    // connection.
    if (icon == m_followedIcon)
    {
        return;
    }
    // A new context per icon: the connection to an icon that is gone goes
    // with the old context, and none is made twice.
    m_clickContext = std::make_unique<QObject>();
    m_followedIcon = icon;
    QObject::connect(icon, &QSystemTrayIcon::messageClicked, m_clickContext.get(),
                     [this] { m_center.Activate(m_shownSerial); });
    QObject::connect(icon, &QObject::destroyed, m_clickContext.get(),
                     [this] { m_followedIcon = nullptr; });
}

// Both callers run on the main thread, so the flag needs no lock. It is shared by both reasons:
// the first one logged silences the other.
void QtNotificationPresenter::LogOnceShownInApplicationOnly(const char* reason)
{
    if (m_loggedInApplicationOnly)
    {
        return;
    }
    m_loggedInApplicationOnly = true;
    WriteDesktopLog(DesktopLogLevel::Info, std::string("QtNotificationPresenter: ") + reason +
                                               ": notifications show only in the application");
}

}  // namespace klplatform
