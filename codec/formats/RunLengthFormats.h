#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/system/CRect.h"

namespace klshared
{

class CBitmapBuffer;

// The run markers of the 4-byte and 2-byte units.
constexpr std::uint32_t kMarker32 = 0x7693B09Eu;
constexpr std::uint32_t kMarker16 = 0xB09Eu;

// The run-length and palette formats of screen data. Data is little-endian;
// a unit is one literal of 1, 2 or 4 bytes.
//
// Decoders write into a plane of units (a bitmap, or a scratch block of the
// tile codecs) inside an area whose rectangle counts units and excludes
// right and bottom. They decode the rows top + first, top + first + step, …
// below bottom (a step of 0 counts as 1), never write outside the area, and
// stop at the end of the data or at the first malformed token; what they
// wrote until then stays. No state; the caller's thread.

// A plane of units: `width` x `height` units of `unitBytes` bytes, rows
// `stride` bytes apart.
struct UnitPlane
{
    std::uint8_t* data = nullptr;
    std::size_t stride = 0;
    std::uint32_t unitBytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // The bitmap as a plane of its pixels (bytes at 4 bits per pixel: two
    // pixels per unit, the width rounded up).
    static UnitPlane OfBitmap(const CBitmapBuffer& bitmap);
    CRect Rect() const;
};

struct DecodeArea
{
    CRect rect;               // in units of the plane, right and bottom excluded
    std::uint32_t first = 0;  // first row, counted from the top
    std::uint32_t step = 1;   // distance between decoded rows
};

// A colour table: `entries` entries of `entryBytes` (1, 2 or 4) bytes.
struct ColourTable
{
    const std::uint8_t* data = nullptr;
    std::uint32_t entryBytes = 0;
    std::uint32_t entries = 0;
};

// The run-length 32 format of screen encodings 1 (`xorIntoScreen`) and 2:
// 32-bit words whatever the bitmap's depth, a run as (0x7693B09E, signed
// count, value). A run ends in its row (the rest of a longer one is
// dropped), and a count below 1 writes nothing. `rect` counts pixels.
void DecodeRunLength32(CBitmapBuffer& bitmap, const CRect& rect, const std::uint8_t* data,
                       std::size_t length, bool xorIntoScreen);

// The marker format: a literal is any unit but the marker; a run is
// (marker, value, count), one unit each; runs go on in the next decoded
// row. Without table the plane's unit is the format's unit and 4-byte values
// get the alpha byte 0xFF; with a table (1-byte units only) each value is an
// index whose entry is written (the plane's unit is the entry size) and an
// index beyond the table ends the decoding.
void DecodeMarkerFormat(const UnitPlane& plane, const DecodeArea& area, const std::uint8_t* data,
                        std::size_t length, std::uint32_t unitBytes, std::uint32_t marker,
                        const ColourTable* table);

// The 128-colour format: a byte below 0x80 is one pixel of that table
// entry, a byte b from 0x80 starts a run of entry b - 0x80 whose count is
// the next byte. Without a table it logs and draws nothing.
void DecodeColour128(const UnitPlane& plane, const DecodeArea& area, const std::uint8_t* data,
                     std::size_t length, const ColourTable* table);

// Encoders over a sequence of unit values in reading order (the rows of a
// rectangle one after the other); they append to `out`.
// Marker format: runs of more than two, and every run of the marker's own
// value, as (marker, value, count), at most 255 units a run.
void EncodeMarkerFormat(const std::vector<std::uint32_t>& values, std::uint32_t unitBytes,
                        std::uint32_t marker, std::vector<std::uint8_t>& out);
// 128-colour format of table indexes below 128: runs of more than two as
// (0x80 + index, count), at most 127 a run.
void EncodeColour128(const std::vector<std::uint32_t>& indexes, std::vector<std::uint8_t>& out);

}  // namespace klshared
