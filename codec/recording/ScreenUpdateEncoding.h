#pragma once

#include <cstdint>
#include <vector>

#include "core/system/CRect.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

class CBitmapBuffer;

// One self-contained screen update made from a copy of the screen (for
// recordings, which cannot refer to the caches of the live connection).
struct ScreenUpdate
{
    std::vector<std::uint8_t> data;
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

// Writes the record's parameters (all but the data) into a screen-update
// command.
void WriteScreenUpdate(klhelper::BCommand& command, const klshared::ScreenUpdate& update);

}  // namespace klshared
