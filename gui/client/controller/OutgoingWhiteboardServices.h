#pragma once

#include "gui/widgets/whiteboard/WhiteboardServices.h"

namespace klgui
{

// The outgoing side's part of the whiteboard: the partner a session's draw
// commands go to, and the session that keeps the generator its remote
// screen feeds. Any thread.
WhiteboardServices MakeOutgoingWhiteboardServices();

}  // namespace klgui
