#include "platform/application/notifications/UserNotificationCenter.h"

#include <algorithm>
#include <utility>

#include "platform/application/windows/WindowPrinter.h"

namespace klplatform
{

UserNotificationCenter& UserNotificationCenter::Default()
{
    static UserNotificationCenter center;
    return center;
}

void UserNotificationCenter::SetDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delegate = std::move(delegate);
}

bool UserNotificationCenter::IsAvailable() const
{
    std::shared_ptr<UserNotificationPresenter> presenter;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        presenter = m_presenter.lock();
    }
    return presenter && presenter->CanPresent();
}

void UserNotificationCenter::SetPresenter(std::weak_ptr<UserNotificationPresenter> presenter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_presenter = std::move(presenter);
}

std::shared_ptr<UserNotificationCenterDelegate> UserNotificationCenter::LockedDelegate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delegate.lock();
}

std::uint64_t UserNotificationCenter::Deliver(UserNotification notification)
{
    std::shared_ptr<UserNotificationPresenter> presenter;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        notification.serial = ++m_lastSerial;
        m_delivered.push_back(notification);
        presenter = m_presenter.lock();
    }
    PrintUserNotification(notification.serial, notification.title, notification.informativeText);
    if (presenter)
    {
        presenter->Present(notification);
    }
    if (const auto delegate = LockedDelegate())
    {
        delegate->DidDeliver(notification);
    }
    return notification.serial;
}

std::vector<UserNotification> UserNotificationCenter::Delivered() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delivered;
}

void UserNotificationCenter::RemoveDelivered(std::uint64_t serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delivered.erase(std::remove_if(m_delivered.begin(), m_delivered.end(),
                                     [serial](const UserNotification& delivered)
                                     { return delivered.serial == serial; }),
                      m_delivered.end());
}

bool UserNotificationCenter::Activate(std::uint64_t serial)
{
    UserNotification activated;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = std::find_if(m_delivered.begin(), m_delivered.end(),
                                        [serial](const UserNotification& delivered)
                                        { return delivered.serial == serial; });
        if (found == m_delivered.end())
        {
            return false;
        }
        activated = *found;
    }
    if (const auto delegate = LockedDelegate())
    {
        delegate->DidActivate(activated);
    }
    return true;
}

void UserNotificationCenter::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delegate.reset();
    m_presenter.reset();
    m_delivered.clear();
}

}  // namespace klplatform
