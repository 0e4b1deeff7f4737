#pragma once

namespace klapp
{

// The choice between the two views of the windows and the loading of the
// desktop view. The desktop view (Qt Widgets, platform/application/qt/)
// lies in a module of its own beside the executable, loaded with dlopen
// only when this run shows windows: a run on the terminal maps none of Qt's
// libraries and none of what they pull in (several megabytes resident).

// Whether this run shows windows: a display is there (DISPLAY or
// WAYLAND_DISPLAY) and neither "--headless" among the arguments nor
// KL_HEADLESS=1 asks for the terminal only. Takes every "--headless" out of
// the arguments (it is no setting of the command line). Registers the
// "grab" line, refused with the reason until a desktop view starts.
bool ChooseDesktopView(int& argc, char** argv);

// Loads the window module and starts the desktop view in it (see
// platform/application/qt/DesktopView.h). When the module is missing or
// cannot be loaded, says so on standard error and in the system log (which
// module, why, and how to build it) and returns false: the windows stay on
// the terminal. Main thread, once, before the application runs; `argc` and
// `argv` must outlive the run.
bool StartDesktopViewModule(int& argc, char** argv);
// Ends the desktop view of a started module (nothing otherwise). The module
// stays loaded to the end of the process, as Qt's objects do.
void StopDesktopViewModule();

// The module's file name; the file lies beside the running executable.
const char* DesktopViewModuleFileName();

}  // namespace klapp
