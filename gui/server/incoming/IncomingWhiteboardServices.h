#pragma once

#include "gui/widgets/whiteboard/WhiteboardServices.h"

namespace klgui
{

// The incoming side's part of what the whiteboard needs: whether this
// process holds an incoming meeting session. Leaves the other entries as
// they are. Any thread.
void FillIncomingWhiteboardServices(WhiteboardServices& services);

}  // namespace klgui
