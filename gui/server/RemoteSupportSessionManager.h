#pragma once

#include "core/threads/ProcessWideInstance.h"

namespace klremotesupport
{

// The process-wide manager of remote-support sessions.
class RemoteSupportSessionManager
    : public klhelper::ProcessWideInstance<RemoteSupportSessionManager>
{
public:
    // Ends every session of the manager.
    void StopAll() {}
};

}  // namespace klremotesupport
