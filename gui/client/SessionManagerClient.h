#pragma once

#include "core/threads/ProcessWideInstance.h"

namespace klgui
{

// The process-wide manager of outgoing sessions.
class SessionManagerClient : public klhelper::ProcessWideInstance<SessionManagerClient>
{
public:
    // Ends every session of the manager.
    void StopAll() {}
    // Whether an outgoing session runs; none can yet.
    bool AnyOutgoingConnections() const { return false; }
};

}  // namespace klgui
