#pragma once

#include <memory>

namespace klgui
{

// Keeps the machine from sleeping or dimming while a session exists: the
// first holder tells the system of user activity at once, and while any
// holder lives a thread of its own repeats that every 30 seconds. The
// holder goes with the returned object.
//
// Threads: any. The last holder's release waits for the thread's end,
// which never waits for anything but its own stop.
std::shared_ptr<void> HoldSessionKeepAwake();

}  // namespace klgui
