#pragma once

#include <cstddef>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{

// The displays that are online, the main display first, as frames in screen
// points (origin bottom left of the main display). The headless layer has
// its one screen (MainScreenFrame) until other displays are put beside it.
// Any thread.
//
// Fills at most `room` displays, like the system's display list; false when
// the list cannot be read (never in the headless layer).
bool GetOnlineDisplays(std::size_t room, std::vector<WindowFrame>& displays);
// Replaces the headless layer's displays (empty: the one main screen again).
void SetOnlineDisplays(std::vector<WindowFrame> displays);

}  // namespace klplatform
