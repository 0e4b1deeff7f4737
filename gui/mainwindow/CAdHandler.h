#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "core/threads/ProcessWideInstance.h"

namespace klgui
{

// The in-app message handler, created on first use.
class CAdHandler : public klhelper::ProcessWideInstance<CAdHandler>
{
public:
    // Clears the running flag and drops pending work.
    void Stop() { m_running = false; }
    bool IsRunning() const { return m_running; }

    // Evaluates the in-app message triggers of (type, value). This build has
    // no in-app messages: the trigger is logged and kept, nothing is shown.
    void OnTrigger(int type, int value);
    std::vector<std::pair<int, int>> GetTriggers() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_triggers;
    }

    // A session ended: how long it ran (seconds), how it was started and its
    // connection mode. The in-app messages that react to it are not part of
    // this build, so the trigger is only kept (the last one) and counted.
    void SetConnectionTrigger(std::uint64_t seconds, std::uint32_t startType, std::uint32_t mode)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastConnectionTrigger = {seconds, startType, mode};
        ++m_connectionTriggers;
    }
    struct Trigger
    {
        std::uint64_t seconds = 0;
        std::uint32_t startType = 0;
        std::uint32_t mode = 0;
    };
    Trigger GetLastTrigger() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastConnectionTrigger;
    }
    int GetTriggerCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connectionTriggers;
    }

private:
    bool m_running = true;
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_triggers;
    Trigger m_lastConnectionTrigger;
    int m_connectionTriggers = 0;
};

}  // namespace klgui
