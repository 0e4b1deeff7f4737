#pragma once

#include <memory>

#include "gui/widgets/whiteboard/overlay/WhiteboardShapes.h"

namespace klshared
{
class CBitmapBuffer;
}

namespace klgui
{

// Draws the list into a new 32-bit picture (0xAARRGGBB words, not
// premultiplied) of width × height whole pixels, transparent where nothing
// is drawn; points are from the bottom left, rows from the top. Strokes
// have round caps, polygons are filled by the even-odd rule, an erasing
// polygon clears what it covers, and a text is drawn as its box. Empty for
// an empty size or one beyond the screen limits. Any thread.
std::shared_ptr<klshared::CBitmapBuffer> RasteriseWhiteboard(const WhiteboardDrawingList& list,
                                                             double width, double height);

}  // namespace klgui
