#include "platform/machine/PowerEvents.h"

#include <algorithm>

namespace klplatform
{

PowerEventSource& PowerEventSource::Instance()
{
    static PowerEventSource source;
    return source;
}

int PowerEventSource::Subscribe(Listener listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int id = m_nextID++;
    m_listeners.push_back({id, std::move(listener)});
    return id;
}

void PowerEventSource::Unsubscribe(int subscription)
{
    std::lock_guard<std::recursive_mutex> posting(m_postMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.erase(
        std::remove_if(m_listeners.begin(), m_listeners.end(),
                       [subscription](const Entry& entry) { return entry.id == subscription; }),
        m_listeners.end());
}

void PowerEventSource::Post(PowerEvent event)
{
    std::lock_guard<std::recursive_mutex> posting(m_postMutex);
    std::vector<Entry> listeners;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        listeners = m_listeners;
    }
    for (const Entry& entry : listeners)
    {
        entry.listener(event);
    }
}

void PowerEventSource::AllowPowerChange()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_allowed;
}

void PowerEventSource::ReportUserActivity()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_activity;
}

int PowerEventSource::GetAllowedPowerChanges() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_allowed;
}

int PowerEventSource::GetUserActivityReports() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_activity;
}

}  // namespace klplatform
