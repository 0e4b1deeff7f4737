#pragma once

#include <QSize>

class QWidget;

namespace klplatform
{

// The room the model's windows have on the desktop's main screen, told to
// the model as what the system keeps of it (SetMainScreenReservedEdges), so
// that a window the model arranges for the screen's visible frame (a control
// panel as tall as its boxes) fits on the desktop as it is drawn there:
//  - the desktop's own panels and docks take the edges outside the screen's
//    available area;
//  - a window is placed with its title bar's top left corner at its frame's
//    (QtWindowPlacement.h), and it holds the menu bar that the model keeps
//    at the top of the screen: both take room below the frame, so that room
//    is kept at the screen's bottom edge.
// The title bar's height is known once the desktop drew one around a shown
// window (none on a bare X server; the offscreen platform draws a frame of
// 2 pixels): a window placed before then has no room kept for it. Main
// thread.

// Tells the model the primary screen's size and room as they are now, and
// again whenever the screen's size or available area changes or another
// screen becomes the primary one. Once a QApplication exists.
void WatchModelScreenRoom();
// A shown window's title bar and frame take `height` pixels above and below
// its content: the room follows when that is more than any window's before.
void NoteWindowDecoration(int height);
// The tallest height noted (0 before any window was decorated).
int KnownWindowDecoration();
// The room `window` has on its screen: the screen's available area less the
// title bar and frame around it, its own once the desktop drew them, else
// as around other windows. The window must be on a screen.
QSize WindowScreenRoom(const QWidget& window);

}  // namespace klplatform
