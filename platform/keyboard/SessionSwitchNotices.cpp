#include "platform/keyboard/SessionSwitchNotices.h"

#include <algorithm>

namespace klplatform
{

SessionSwitchNotices& SessionSwitchNotices::Instance()
{
    static SessionSwitchNotices notices;
    return notices;
}

void SessionSwitchNotices::AddObserver(Notice notice,
                                       std::shared_ptr<SessionSwitchObserver> observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observers.emplace_back(notice, std::move(observer));
}

void SessionSwitchNotices::RemoveObserver(const std::shared_ptr<SessionSwitchObserver>& observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                     [&](const auto& entry) { return entry.second == observer; }),
                      m_observers.end());
}

void SessionSwitchNotices::Post(Notice notice)
{
    std::vector<std::shared_ptr<SessionSwitchObserver>> observers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_observers)
        {
            if (entry.first == notice)
            {
                observers.push_back(entry.second);
            }
        }
    }
    for (const auto& observer : observers)
    {
        observer->SessionSwitch(notice == Notice::DidBecomeActive);
    }
}

std::size_t SessionSwitchNotices::CountObservers(Notice notice) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_observers.begin(), m_observers.end(),
                                                  [notice](const auto& entry)
                                                  { return entry.first == notice; }));
}

}  // namespace klplatform
