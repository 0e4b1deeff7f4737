#pragma once

namespace klplatform
{

// The desktop view of the window model: every shown window of the model as
// a real window on the desktop (Qt Widgets), drawn on the main thread, and
// the main loop over Qt's event loop. No Qt header here. The application
// holds the view in a module of its own, loaded only when it shows windows
// (program/DesktopViewModule.h), and reaches it through the module's two
// C entries, kl_start_desktop_view and kl_stop_desktop_view, which call
// these functions.

// Makes the Qt application, installs the Qt main loop as the process's main
// loop (before anything used the loop) and adds the desktop view to the
// window views; the terminal printing stays on only with KL_PRINT_WINDOWS=1.
// False (nothing changed, logged through the system log) when the main loop
// was used already: the run stays headless. Qt ends the process when it
// cannot reach the display that the environment names.
// Main thread, once, before the application runs; `argc` and `argv` must
// outlive the run (Qt keeps them).
bool StartDesktopView(int& argc, char** argv);
// Main thread, after the application's run: the desktop view closes its
// windows and leaves the window views (the terminal prints again). The Qt
// application itself stays to the end of the process.
void StopDesktopView();

}  // namespace klplatform
