#pragma once

#include <atomic>

#include "core/threads/ProcessWideInstance.h"

namespace klgui
{

// The process-wide manager of incoming sessions.
class SessionManagerServer : public klhelper::ProcessWideInstance<SessionManagerServer>
{
public:
    // Ends every session of the manager.
    void StopAll() {}
    // Ends every incoming session with the reason; there are none yet, so
    // this only counts the requests.
    void RemoveAllServerThreads(int reason)
    {
        m_lastReason = reason;
        ++m_removals;
    }
    int GetRemovals() const { return m_removals; }
    int GetLastRemovalReason() const { return m_lastReason; }

private:
    std::atomic<int> m_removals{0};
    std::atomic<int> m_lastReason{-1};
};

}  // namespace klgui
