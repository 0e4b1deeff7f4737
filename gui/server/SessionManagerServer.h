#pragma once

#include "core/threads/ProcessWideInstance.h"

namespace klgui
{

// The process-wide manager of incoming sessions.
class SessionManagerServer : public klhelper::ProcessWideInstance<SessionManagerServer>
{
public:
    // Ends every session of the manager.
    void StopAll() {}
};

}  // namespace klgui
