#pragma once

namespace klplatform
{

// Makes the process's exit wait for the thread of Qt's D-Bus connection
// manager to be gone before Qt's core library ends.
//
// On X11 the toolkit's accessibility bridge asks the session bus, which
// starts that manager's thread. The manager is a static of Qt's D-Bus
// library and ends its thread from its destructor at exit; its wait returns
// once the thread has left its loop, before the thread has run its
// thread-specific destructors. The core library's own exit routine, a little
// later, deletes the key of Qt's per-thread data: when that comes first (a
// loaded machine that does not run the ending thread for a few
// milliseconds), the thread ends without releasing its data, which the leak
// check of a checked build then reports. Waiting between the two closes
// that gap: the handler this registers runs after the manager's destructor
// (it is registered before the manager exists) and before the core
// library's routine (it is registered after that library was loaded).
//
// Call once on the main thread, after Qt's core library is loaded and
// before the Qt application exists; later calls do nothing.
void WaitAtExitForQtBusThread();

}  // namespace klplatform
