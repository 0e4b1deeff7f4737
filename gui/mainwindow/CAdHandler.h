#pragma once

#include <cstdint>
#include <mutex>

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

    // A session ended: how long it ran (seconds), how it was started and its
    // connection mode. The in-app messages that react to it are not part of
    // this build, so the trigger is only kept (the last one) and counted.
    void SetConnectionTrigger(std::uint64_t seconds, std::uint32_t startType, std::uint32_t mode)
    {
        std::lock_guard<std::mutex> lock(m_triggerMutex);
        m_lastTrigger = {seconds, startType, mode};
        ++m_triggers;
    }
    struct Trigger
    {
        std::uint64_t seconds = 0;
        std::uint32_t startType = 0;
        std::uint32_t mode = 0;
    };
    Trigger GetLastTrigger() const
    {
        std::lock_guard<std::mutex> lock(m_triggerMutex);
        return m_lastTrigger;
    }
    int GetTriggerCount() const
    {
        std::lock_guard<std::mutex> lock(m_triggerMutex);
        return m_triggers;
    }

private:
    bool m_running = true;
    mutable std::mutex m_triggerMutex;
    Trigger m_lastTrigger;
    int m_triggers = 0;
};

}  // namespace klgui
