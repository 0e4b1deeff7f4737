#pragma once

#include <memory>

#include "platform/application/loop/MainLoop.h"

namespace klplatform
{

// The main run loop over the Qt event loop of the thread that runs it, for
// the desktop view: the same contract as every MainLoop (MainLoop.h). Work
// goes through a queue of our own, so that what is still queued when a run
// ends can be dropped and a modal RunUntil serves exactly one unit between
// its checks; Qt's own events (painting, input) interleave with the units.
// The Qt application object (QApplication) must exist before the loop is
// made and outlive it; the loop is made and run on that object's thread.
std::unique_ptr<MainLoop> CreateQtMainLoop();

}  // namespace klplatform
