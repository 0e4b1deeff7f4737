#pragma once

#include "core/threads/ProcessWideInstance.h"

namespace klgui
{

// The process-wide manager of meeting sessions.
class SessionManagerMeetingClient
    : public klhelper::ProcessWideInstance<SessionManagerMeetingClient>
{
public:
    // Ends every session of the manager.
    void StopAll() {}
};

}  // namespace klgui
