#pragma once

#include <vector>

#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

// The frame of a popover `width` × `height` that hangs from `anchor` (a
// view's frame on the screen; every frame in screen points, origin bottom
// left): centred below the anchor, and kept inside the visible frame of the
// screen the anchor is on (`screens`, GetVisibleDisplayFrames). Where it
// would cross the bottom edge it goes above the anchor if it fits there,
// else it stands on the bottom edge; across the left, right or top edge it
// moves inside. One larger than the screen keeps its top left corner on
// it, so that the beginning of what it shows is seen. Without screens it
// stays below the anchor.
klplatform::WindowFrame PlacePopover(const klplatform::WindowFrame& anchor, double width,
                                     double height,
                                     const std::vector<klplatform::WindowFrame>& screens);

}  // namespace klgui
