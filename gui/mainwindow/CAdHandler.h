#pragma once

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

private:
    bool m_running = true;
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_triggers;
};

}  // namespace klgui
