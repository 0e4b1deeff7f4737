#pragma once

#include "gui/widgets/manager/CWidgetManager.h"

namespace klgui
{

// The incoming side's part of what the widget manager needs: attaching a
// widget to the incoming sessions by connection-mode mask, a session's
// widget-state word, the first incoming session and the incoming side's
// panel. Leaves the other entries as they are. Any thread.
void FillIncomingWidgetServices(CWidgetManager::Services& services);

}  // namespace klgui
