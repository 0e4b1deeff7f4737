#pragma once

#include "gui/widgets/backmonitor/BackMonitorServices.h"

namespace klgui
{

// The incoming side's part of what the back monitor needs: the recorders'
// copies of this screen, their format reports, sessions by ID, the
// connection parameters of every incoming session and the meeting's
// recording. Leaves the other entries as they are. Any thread.
void FillIncomingBackMonitorServices(BackMonitorServices& services);

}  // namespace klgui
