#pragma once

namespace klhelper
{

// The core library's start-up preparation: the application calls it first,
// on the main thread, before the settings, the logger and any other thread.
// Later calls do nothing.
void InitCoreLibrary();

}  // namespace klhelper
