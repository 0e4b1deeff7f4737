#pragma once

#include <memory>

#include "gui/widgets/base/KLWidgetMediator.h"

namespace klgui
{

// The incoming side's meeting window blacklist as the widgets and the control
// panels reach it: a window added goes to the process's CServerGUI
// (GetServerGUI) by the X window id the desktop view drew it in
// (klplatform::FindNativeWindowId), which tells the desktop process to keep
// it out of the screen a meeting shows; nothing while there is no GUI or the
// window has no X window (the printer alone). A meeting panel is the
// incoming panel in the meeting's connection mode. The application installs
// it with KLWidgetMediator::SetWindowBlacklist.
std::shared_ptr<const WidgetWindowBlacklist> CreateIncomingWindowBlacklist();

}  // namespace klgui
