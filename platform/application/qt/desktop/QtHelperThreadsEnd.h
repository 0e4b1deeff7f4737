#pragma once

namespace klplatform
{

// Qt's helper threads end before the process's leak check looks at exit.
//
// A thread of Qt's keeps its per-thread data until its thread-specific
// destructors run, after the thread has left its loop: a wait on the thread
// returns before that. A loaded machine that does not run the ending thread
// for a few milliseconds then has the exit go on while the data is still
// the thread's, and a checked build's leak check reports it as lost. So the
// waits below go on until the kernel no longer lists the thread (at most a
// second: a thread still there then is not ending, and the exit goes on).

// Makes the process's exit wait for the thread of Qt's D-Bus connection
// manager to be gone before Qt's core library ends.
//
// On X11 the toolkit's accessibility bridge asks the session bus, which
// starts that manager's thread. The manager is a static of Qt's D-Bus
// library and ends its thread from its destructor at exit. The core
// library's own exit routine, a little later, deletes the key of Qt's
// per-thread data: when that comes before the thread's destructors, the
// thread ends without releasing its data. The handler this registers runs
// after the manager's destructor (it is registered before the manager
// exists) and before the core library's routine (it is registered after
// that library was loaded).
//
// Call once on the main thread, after Qt's core library is loaded and
// before the Qt application exists; later calls do nothing.
void WaitAtExitForQtBusThread();

// Ends the threads of Qt's global pool (the raster painter fills large
// areas there) and waits until they are gone. Main thread, while the Qt
// application exists.
void EndQtPoolThreads();

}  // namespace klplatform
