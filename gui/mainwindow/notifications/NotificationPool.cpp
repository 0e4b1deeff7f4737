/*
 * Routes each notice either to the system notification centre or to a floating window, and keeps
 * the list of open windows. On the window path the ID is marked pending, the work moves to the
 * main thread, and there the notice either replaces the one in the windows of its ID or opens a
 * new window. On the centre path only the record's archive travels with the system notice, and the
 * delegate callbacks use it to get back to the live record. One mutex guards the list, the pending
 * IDs, the environment and the centre pointer; it is not recursive, so no method may call another
 * locking one while holding it.
 */
#include "gui/mainwindow/notifications/NotificationPool.h"

#include <algorithm>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klgui
{

void SetNotificationData(klplatform::UserNotification& notification,
                         const std::shared_ptr<NotificationData>& data)
{
    if (!data)
    {
        return;
    }
    notification.userInfo = {{kUserNotificationDataKey, data->Archive()}};
}

std::shared_ptr<NotificationData> GetNotificationData(
    const klplatform::UserNotification& notification)
{
    const auto archived = notification.userInfo.find(kUserNotificationDataKey);
    if (archived == notification.userInfo.end())
    {
        return nullptr;
    }
    return NotificationData::Unarchive(archived->second);
}

NotificationPool::NotificationPool() : m_center(&klplatform::UserNotificationCenter::Default())
{
    // Becoming the centre's delegate needs a shared pointer to this pool,
    // which the constructor does not have yet; where a centre exists the
    // first post registers the pool (PostNotificationCenterData).
}

NotificationPool::~NotificationPool()
{
    // The pool goes when the program ends: an open window, which holds
    // itself until it closes, would outlive everything else. It closes
    // without running its notice's close handler (the user closed nothing).
    const auto windows = std::move(m_windows);
    for (const auto& window : windows)
    {
        // Detached before closing, so that the window has no pool to call back into while this one
        // is being destroyed.
        window->SetNotificationPool({});
        window->Close();
    }
}

bool NotificationPool::NotificationCenterAvailable()
{
    return klplatform::UserNotificationCenter::Default().IsAvailable();
}

// Without a dispatcher the work runs on the caller's thread, before this returns. Work that may be
// queued must own what it uses, which is why the callers here capture a shared pointer to the
// pool.
void NotificationPool::OnMainThread(const std::function<void()>& work)
{
    const auto mainThread = GetMainThreadCall();
    if (!mainThread)
    {
        work();
        return;
    }
    mainThread->Post(work);
}

void NotificationPool::SetEnvironment(NotificationWindowEnvironment environment)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_environment = std::move(environment);
}

NotificationWindowEnvironment NotificationPool::GetEnvironment() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_environment;
}

void NotificationPool::SetUserNotificationCenter(klplatform::UserNotificationCenter& center)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the address is kept, so the centre must outlive its use by this pool.
    m_center = &center;
}

klplatform::UserNotificationCenter& NotificationPool::Center() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return *m_center;
}

void NotificationPool::ShowNotificationFromTrayNotification(
    const std::wstring& text, const std::wstring& infoTitle, unsigned notifyId, double timeout,
    bool isInProgress, Handler closeCallback, Handler windowClickCallback, unsigned flags,
    unsigned accountId, const std::string& accountPictureURL, unsigned iconType)
{
    // Create has already pooled the record and given it the default time-out; the caller's
    // `timeout` replaces that below, and a 0 passed here keeps the notice open until it is closed.
    const auto record = NotificationData::Create();
    record->title = infoTitle.empty() ? TranslateStringID(L"IDS_KOLMARINTH_TITLE") : infoTitle;
    record->informativeText = text;
    record->closeHandler = std::move(closeCallback);
    record->actionHandler = std::move(windowClickCallback);
    record->continous = isInProgress;
    record->notificationTimeout = timeout;
    record->notificationId = notifyId;
    record->notificationType = 3;
    record->flags = flags;
    record->accountId = accountId;
    record->accountPictureURL = accountPictureURL;
    record->iconType = iconType;
    // Always the window form, also where a notification centre exists.
    PostLegacyNotificationData(record);
}

void NotificationPool::PostNotificationData(const std::shared_ptr<NotificationData>& data)
{
    if (NotificationCenterAvailable())
    {
        PostNotificationCenterData(data);
    }
    else
    {
        PostLegacyNotificationData(data);
    }
}

void NotificationPool::PostNotificationCenterData(const std::shared_ptr<NotificationData>& data)
{
    if (!data)
    {
        return;
    }
    auto& center = Center();
    if (!center.IsAvailable())
    {
        klhelper::Log(klhelper::LogFormat(L"NotificationPool::PostNotificationCenterData: no "
                                          L"system notification centre, the notice is only "
                                          L"recorded: %1%") %
                          data->informativeText,
                      klhelper::LogLevelWarning);
    }
    // Registered anew with each post, and weakly, so the centre does not keep the pool alive. The
    // pool itself must be owned by a shared pointer, or the centre would get an empty delegate.
    center.SetDelegate(weak_from_this());
    klplatform::UserNotification notification;
    notification.title = klhelper::WStringToUtf8(data->title);
    notification.informativeText = klhelper::WStringToUtf8(data->informativeText);
    notification.hasActionButton = false;
    notification.contentImage = data->image.name;
    SetNotificationData(notification, data);
    center.Deliver(std::move(notification));
}

void NotificationPool::PostLegacyNotificationData(const std::shared_ptr<NotificationData>& data)
{
    if (!data)
    {
        return;
    }
    const unsigned notifyId = data->notificationId;
    if (notifyId != 0)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Entered before the work is queued, so that CanBeReused already counts the notice when
        // this method returns on another thread.
        m_pendingIds.insert(notifyId);
    }
    const auto self = shared_from_this();
    OnMainThread([self, data] { self->PostLegacyOnMainThread(data); });
}

void NotificationPool::PostLegacyOnMainThread(const std::shared_ptr<NotificationData>& data)
{
    // The window the notice opens is listed before the ID stops being pending.
    struct PendingEnd
    {
        NotificationPool& pool;
        unsigned notifyId;
        ~PendingEnd()
        {
            if (notifyId == 0)
            {
                return;
            }
            std::lock_guard<std::mutex> lock(pool.m_mutex);
            const auto found = pool.m_pendingIds.find(notifyId);
            // Erases one entry by iterator, not all of that ID. With ID 7 posted twice the set
            // holds {7, 7}; the first notice to finish leaves {7}, and the second still counts as
            // pending.
            if (found != pool.m_pendingIds.end())
            {
                pool.m_pendingIds.erase(found);
            }
        }
    } pendingEnd{*this, data->notificationId};
    // ID 0 matches no window, so a notice without an ID takes the branch that opens a new one.
    const auto windows = WindowsOfId(data->notificationId);
    if (windows.empty())
    {
        Window::ShowNotificationWithData(data, shared_from_this());
        return;
    }
    for (const auto& window : windows)
    {
        if (const auto old = window->GetNotificationData())
        {
            // The replaced record leaves the pool here, as no window will show it any more; its
            // handlers are not called by this loop.
            old->Discard();
        }
        window->SetNotificationData(data);
    }
}

bool NotificationPool::CanBeReused(unsigned notifyId, unsigned flags) const
{
    {
        // The inner scope frees the mutex before NotificationWindows locks it again, and before
        // the windows take their own locks in CheckReusabily. A pending notice counts only for a
        // non-zero ID with flag bit 0: flags 3 pass the test, flags 2 do not.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (notifyId != 0 && (flags & 1u) != 0 && m_pendingIds.count(notifyId) != 0)
        {
            return true;
        }
    }
    const auto windows = NotificationWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [notifyId, flags](const std::shared_ptr<Window>& window)
                       { return window->CheckReusabily(notifyId, flags); });
}

void NotificationPool::DismissNotificationWithId(unsigned notifyId)
{
    const auto self = shared_from_this();
    OnMainThread(
        [self, notifyId]
        {
            // The windows are looked up when the work runs, not when the dismissal is asked for,
            // so the list is current. The loop walks a copy and is not disturbed when a closing
            // window is unlisted.
            for (const auto& window : self->WindowsOfId(notifyId))
            {
                window->CloseNotification();
            }
        });
}

std::vector<std::shared_ptr<NotificationPool::Window>> NotificationPool::WindowsOfId(
    unsigned notifyId) const
{
    std::vector<std::shared_ptr<Window>> selected;
    if (notifyId == 0)
    {
        return selected;
    }
    for (const auto& window : NotificationWindows())
    {
        const auto data = window->GetNotificationData();
        if (data && data->notificationId == notifyId)
        {
            selected.push_back(window);
        }
    }
    return selected;
}

void NotificationPool::RemoveDeliveredNotificationsForNotifyId(
    unsigned notifyId, klplatform::UserNotificationCenter& center)
{
    for (const auto& delivered : center.Delivered())
    {
        const auto data = GetNotificationData(delivered);
        // A notice whose record was already discarded yields no data and stays in the centre, as
        // does a finished one: with two notices of ID 5, one in progress and one not, only the
        // first is removed.
        if (data && data->notificationId == notifyId && data->continous)
        {
            center.RemoveDelivered(delivered.serial);
            data->Discard();
        }
    }
}

void NotificationPool::Add(const std::shared_ptr<Window>& window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A window listed already keeps its place, so showing it again does not make it the last one.
    if (std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end())
    {
        m_windows.push_back(window);
    }
}

void NotificationPool::Remove(const Window* window)
{
    // Declared before the lock and so destroyed after it: if the list held the last reference, the
    // window's destructor runs with the mutex free. A window that is not listed changes nothing.
    std::shared_ptr<Window> removed;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find_if(m_windows.begin(), m_windows.end(),
                                    [window](const std::shared_ptr<Window>& listed)
                                    { return listed.get() == window; });
    if (found != m_windows.end())
    {
        removed = std::move(*found);
        m_windows.erase(found);
    }
}

std::shared_ptr<NotificationPool::Window> NotificationPool::Last() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_windows.empty() ? nullptr : m_windows.back();
}

// Returns a copy whose shared pointers keep the windows alive, so callers can loop over it without
// the lock while Add and Remove change the list.
std::vector<std::shared_ptr<NotificationPool::Window>> NotificationPool::NotificationWindows() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_windows;
}

bool NotificationPool::ShouldPresent(const klplatform::UserNotification&)
{
    // Also while the program is in front.
    return true;
}

void NotificationPool::DidDeliver(const klplatform::UserNotification& notification)
{
    const auto data = GetNotificationData(notification);
    // ID 0 means no ID; without this test, unrelated in-progress notices that have none would be
    // taken for one group and removed together.
    if (data && data->notificationId != 0 && data->continous)
    {
        RemoveDeliveredNotificationsForNotifyId(data->notificationId, Center());
    }
}

void NotificationPool::DidActivate(const klplatform::UserNotification& notification)
{
    const auto data = GetNotificationData(notification);
    if (!data)
    {
        return;
    }
    if (data->actionHandler)
    {
        // Calls a copy, so the running function survives even if the handler reassigns the
        // record's actionHandler. The record is discarded only afterwards and therefore can still
        // be found in the pool during the action.
        const auto action = data->actionHandler;
        action();
    }
    Center().RemoveDelivered(notification.serial);
    data->Discard();
}

}  // namespace klgui
