#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "platform/application/windows/HeadlessWindow.h"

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
// The other way: a desktop rectangle as the model's frame.
WindowFrame ModelFrameOfDesktopRect(const QRect& rect);
// `rect` moved, not resized, inside `area`. Wider or taller than the area,
// it keeps its left or top edge on the area's.
QRect KeptInside(QRect rect, const QRect& area);
// The window a placed window hangs from (a popover's parent): its widget
// and its frame in the model. The desktop places the parent where it likes,
// so the child keeps the offset the model gives it from the parent.
struct PlacementParent
{
    // Null once the parent's widget is gone.
    QPointer<const QWidget> widget;
    WindowFrame frame;
};
// The desktop rectangle of the model's `frame` beside `parent`: the offset
// of its top left corner from the parent's content in the model, from the
// parent widget's content on the desktop.
QRect DesktopRectBeside(const WindowFrame& frame, const PlacementParent& parent);
// Moves the top-level `window` (its frame, title bar included) to the
// model's frame, beside its parent when it has a shown one, inside the
// available area of the screen it lands on.
void PlaceAtModelFrame(QWidget& window, const WindowFrame& frame,
                       const PlacementParent& parent = {});

}  // namespace klplatform
