#pragma once

#include "core/threads/ProcessWideInstance.h"

namespace klgui
{

// The process-wide manager of multiple sessions.
class MultipleSessionManager : public klhelper::ProcessWideInstance<MultipleSessionManager>
{
public:
    // Ends every session of the manager.
    void StopAll() {}
};

}  // namespace klgui
