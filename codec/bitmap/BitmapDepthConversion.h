#pragma once

#include "core/bytes/ByteArrayTuple.h"
#include "core/system/CRect.h"

namespace klshared
{

class CBitmapBuffer;

// Pixel conversions between the depths of screen images. The rectangle
// (right and bottom excluded) addresses source and destination alike and is
// clipped to both. Reduced 8-bit images use the 3-3-2 index, reduced 4-bit
// ones grey levels 0-15. The shared tables are built once, thread-safely;
// the conversions themselves run on the caller's thread.

// From a deeper source into a shallower destination.
void ReduceBitmapDepth(const CBitmapBuffer& source, CBitmapBuffer& destination, const CRect& rect);

// From a 4-, 8-, 16- or 24-bit source into a 32-bit destination (alpha 0).
// 4- and 8-bit sources go through `colourTable` (4 bytes an entry: blue,
// green, red, unused); an empty table becomes the default of the depth (grey
// for 4 bits, 3-3-2 for 8 bits), which the caller then holds as well.
void ExpandBitmapTo32(const CBitmapBuffer& source, CBitmapBuffer& destination, const CRect& rect,
                      klhelper::ByteArrayTuple& colourTable);

}  // namespace klshared
