#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "session/CEventHub.h"

namespace kltest
{

// Records the events of the given types raised on the process-wide event
// hub while it lives, in the order raised. Any thread.
class EventRecorder
{
public:
    using Event = std::pair<klshared::eEventType, std::shared_ptr<klshared::CEventProperties>>;

    explicit EventRecorder(const std::vector<klshared::eEventType>& types)
    {
        for (const klshared::eEventType type : types)
        {
            m_connections.push_back(klshared::CEventHub::GetInstance()->ConnectEvent(
                type,
                [this](klshared::eEventType raised,
                       const std::shared_ptr<klshared::CEventProperties>& properties)
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_events.emplace_back(raised, properties);
                }));
        }
    }
    ~EventRecorder()
    {
        for (boost::signals2::connection& connection : m_connections)
        {
            connection.disconnect();
        }
    }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    std::vector<Event> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_events, {});
    }
    // The types of the events recorded so far, without taking them.
    std::vector<klshared::eEventType> Types() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<klshared::eEventType> types;
        for (const Event& event : m_events)
        {
            types.push_back(event.first);
        }
        return types;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    std::vector<boost::signals2::connection> m_connections;
};

}  // namespace kltest
