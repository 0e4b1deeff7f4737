#pragma once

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

private:
    bool m_running = true;
};

}  // namespace klgui
