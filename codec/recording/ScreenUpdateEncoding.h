#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/system/CRect.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

class CBitmapBuffer;
class ResizableBuffer;

// One self-contained screen update made from a copy of the screen (for
// recordings, which cannot refer to the caches of the live connection).
struct ScreenUpdate
{
    // A record takes a pool buffer of at least 100,000 bytes.
    ScreenUpdate();

    // Parameter 5; returns to the buffer pool with the last copy of the record.
    std::shared_ptr<ResizableBuffer> data;
    std::uint8_t encoding = 0;
    // Right and bottom excluded.
    CRect rectangle;
    std::vector<std::uint8_t> palette;
    std::uint8_t rowStep = 0;
    bool markerPresent = false;
    std::uint8_t marker = 0;
    std::uint8_t firstRow = 0;
};

// (The record is named in full below: the codec's tests bring a helper of
// the same name into this namespace.)
// One update of a rectangle of a 16- or 32-bit bitmap: colour indexes with
// a palette below 255 colours, else JPEG below quality 100 or the marker
// format of whole pixels at 100. A rectangle outside the bitmap gives an
// update without data.
klshared::ScreenUpdate EncodeScreenUpdate(const CBitmapBuffer& bitmap, const CRect& rect,
                                          int quality);

// The updates of a rectangle of an 8- or 4-bit bitmap (`fourBit` says
// which; a bitmap of the other depth gives none): one of encoding 7 that
// sets the rectangle, the pass count and, up to 127 byte values, the
// palette, then one of encoding 8 per pass. With `interlace` a rectangle
// over a third of the bitmap goes in eight interlaced passes. At 4 bits the
// rectangle is widened to the bytes holding its pixels.
std::vector<klshared::ScreenUpdate> EncodePaletteScreenUpdates(const CBitmapBuffer& bitmap,
                                                               const CRect& rect, bool interlace,
                                                               bool fourBit);

// Writes the record's parameters (all but the data) into a screen-update
// command.
void WriteScreenUpdate(klhelper::BCommand& command, const klshared::ScreenUpdate& update);

}  // namespace klshared
