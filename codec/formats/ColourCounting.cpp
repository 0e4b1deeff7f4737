/*
 * Finds the distinct values in a rectangle of a bitmap and numbers them from 0 in order of first
 * appearance. Pixels of 16 and 32 bits go through a hash table that CountColours fills and
 * ExportColourTable turns into bytes; bitmaps of 4 and 8 bits are counted by the byte in
 * ByteValueMap.
 */
#include "codec/formats/ColourCounting.h"

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/formats/CSimpleHash.h"

namespace klshared
{
namespace
{

constexpr std::uint32_t kTooManyColours = 257;

}  // namespace

// The table must be empty at the start, since a value already in it is taken as counted. Returns 0
// for a refused rectangle or depth.
std::uint32_t CountColours(CSimpleHash& table, const CRect& rect, const CBitmapBuffer& bitmap)
{
    const std::uint32_t bpp = bitmap.GetBitsPerPixel();
    if ((bpp != 16 && bpp != 32) || !bitmap.GetRect().Contains(rect) || rect.IsRectEmpty())
    {
        return 0;
    }
    std::uint32_t count = 0;
    for (std::int32_t y = rect.top; y < rect.bottom; ++y)
    {
        const std::uint8_t* row = bitmap.Row(static_cast<std::uint32_t>(y));
        for (std::int32_t x = rect.left; x < rect.right; ++x)
        {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bpp / 8);
            // All four bytes count, so pixels that differ only in the fourth are two colours.
            const std::uint32_t value =
                bpp == 32 ? static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
                                static_cast<std::uint32_t>(p[3]) << 24
                          : static_cast<std::uint32_t>(p[0] | p[1] << 8);
            if (table.Get(value) >= 0)
            {
                continue;
            }
            // The 257th colour is refused before it is stored. A full table gives the same answer,
            // even with fewer colours.
            if (count + 1 == kTooManyColours || !table.Set(value, static_cast<std::int32_t>(count)))
            {
                return kTooManyColours;
            }
            ++count;
        }
    }
    return count;
}

std::vector<std::uint8_t> ExportColourTable(const CSimpleHash& table, std::uint32_t count,
                                            std::uint32_t bitsPerPixel)
{
    const std::uint32_t entryBytes = bitsPerPixel == 32 ? 4 : 2;
    std::vector<std::uint8_t> out(std::size_t{count} * entryBytes);
    const CSimpleHash::THashElement* elements = table.GetElements();
    for (std::uint32_t slot = 0; slot < table.GetSize(); ++slot)
    {
        const auto index = elements[slot].value;
        if (index < 0 || static_cast<std::uint32_t>(index) >= count)
        {
            continue;
        }
        for (std::uint32_t b = 0; b < entryBytes; ++b)
        {
            // Entries are placed by index, not by slot, low byte first: key 0x1234 with index 2 at
            // 16 bits fills bytes 4 and 5 with 0x34 and 0x12.
            out[static_cast<std::size_t>(index) * entryBytes + b] =
                static_cast<std::uint8_t>(elements[slot].key >> (8 * b));
        }
    }
    return out;
}

ByteValueMap::ByteValueMap()
{
    m_index.fill(-1);
}

// Adds to what earlier calls found, so several rectangles can share one table. The rectangle
// counts bytes across, and a refused one returns the count so far.
std::uint32_t ByteValueMap::Count(const CRect& rect, const CBitmapBuffer& bitmap)
{
    const std::uint32_t bpp = bitmap.GetBitsPerPixel();
    const auto rowBytes =
        static_cast<std::int64_t>(CBitmapBuffer::RowBytes(bitmap.GetWidth(), bpp));
    if ((bpp != 8 && bpp != 4) || rect.IsRectEmpty() || rect.left < 0 || rect.top < 0 ||
        rect.right > rowBytes || rect.bottom > static_cast<std::int64_t>(bitmap.GetHeight()))
    {
        return m_count;
    }
    for (std::int32_t y = rect.top; y < rect.bottom; ++y)
    {
        const std::uint8_t* row = bitmap.Row(static_cast<std::uint32_t>(y));
        for (std::int32_t x = rect.left; x < rect.right; ++x)
        {
            if (m_index[row[x]] < 0)
            {
                m_index[row[x]] = static_cast<std::int16_t>(m_count++);
            }
        }
    }
    return m_count;
}

// Inverts the index: bytes 7, 3, 7 were numbered 0 and 1, which gives the table 7, 3.
std::vector<std::uint8_t> ByteValueMap::ColourTable() const
{
    std::vector<std::uint8_t> table(m_count);
    for (int value = 0; value < 256; ++value)
    {
        if (m_index[value] >= 0)
        {
            table[static_cast<std::size_t>(m_index[value])] = static_cast<std::uint8_t>(value);
        }
    }
    return table;
}

// Returns the lowest byte value not met so far, so it holds only once everything is counted. With
// all 256 values in use the 0 returned is itself a used value.
std::uint8_t ByteValueMap::MarkerByte() const
{
    for (int value = 0; value < 256; ++value)
    {
        if (m_index[value] < 0)
        {
            return static_cast<std::uint8_t>(value);
        }
    }
    return 0;
}

}  // namespace klshared
