#pragma once

#include <QRect>

#include "platform/application/windows/HeadlessWindow.h"

class QWidget;

namespace klplatform
{

// Where the desktop view puts a window the model places itself (a
// popover): the model's frame is in screen points with the origin at the
// bottom left of its main display (GetOnlineDisplays), the desktop's
// rectangles in pixels from the top left; the model's main display is the
// desktop's top left. Main thread.

// The model's frame as a desktop rectangle: flipped about the height of the
// model's main display.
QRect DesktopRectOfModelFrame(const WindowFrame& frame);
// `rect` moved, not resized, inside `area`. Wider or taller than the area,
// it keeps its left or top edge on the area's.
QRect KeptInside(QRect rect, const QRect& area);
// Moves the top-level `window` (its frame, title bar included) to the
// model's frame, inside the available area of the screen it lands on.
void PlaceAtModelFrame(QWidget& window, const WindowFrame& frame);

}  // namespace klplatform
