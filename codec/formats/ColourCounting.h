#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/system/CRect.h"

namespace klshared
{

class CBitmapBuffer;
class CSimpleHash;

// Colour counting of the palette encoders: each new pixel value of the
// rectangle (right and bottom excluded, row by row) is entered into the
// table with the next index. Answers the number of distinct values, 257 as
// soon as a 257th appears. For 16- and 32-bit bitmaps; other depths and
// rectangles outside the bitmap count 0.
std::uint32_t CountColours(CSimpleHash& table, const CRect& rect, const CBitmapBuffer& bitmap);

// The table's colours by index: `count` entries of 4 bytes (32-bit) or 2
// bytes (16-bit), little-endian.
std::vector<std::uint8_t> ExportColourTable(const CSimpleHash& table, std::uint32_t count,
                                            std::uint32_t bitsPerPixel);

// The byte values of an 8- or 4-bit area (the rectangle counts bytes).
class ByteValueMap
{
public:
    ByteValueMap();
    // Gives each new byte value of the rectangle the next index in order of
    // first appearance; answers the count.
    std::uint32_t Count(const CRect& rect, const CBitmapBuffer& bitmap);
    std::uint32_t GetCount() const { return m_count; }
    std::int16_t IndexOf(std::uint8_t value) const { return m_index[value]; }
    // The byte value of each index.
    std::vector<std::uint8_t> ColourTable() const;
    // The smallest byte value that does not occur, 0 when all do.
    std::uint8_t MarkerByte() const;

private:
    std::array<std::int16_t, 256> m_index;
    std::uint32_t m_count = 0;
};

}  // namespace klshared
