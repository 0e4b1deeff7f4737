#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace klplatform
{

// The listeners of a device list (audio devices, cameras): each added one
// gets a token that removes it. Callers report a change by calling every
// listener of Snapshot outside their own locks, so that a listener may read
// what changed; one removed meanwhile may still hear that change.
//
// Threads: any; it locks itself.
template <typename Listener>
class ListenerRegistry
{
public:
    std::uint64_t Add(Listener listener)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::uint64_t token = m_nextToken++;
        m_listeners.emplace(token, std::make_shared<Listener>(std::move(listener)));
        return token;
    }

    void Remove(std::uint64_t token)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listeners.erase(token);
    }

    // The listeners now, in the order they were added.
    std::vector<std::shared_ptr<Listener>> Snapshot() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::shared_ptr<Listener>> listeners;
        for (const auto& entry : m_listeners)
        {
            listeners.push_back(entry.second);
        }
        return listeners;
    }

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_nextToken = 1;
    std::map<std::uint64_t, std::shared_ptr<Listener>> m_listeners;
};

}  // namespace klplatform
