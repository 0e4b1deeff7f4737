/*
 * Decodes screen data packed as runs into rows of pixels or bytes, and packs value sequences back
 * into two of these formats. UnitReader cuts the data into little-endian units, and FillRuns walks
 * the rows and asks a callback for the next run once the last one is spent; DecodeMarkerFormat and
 * DecodeColour128 supply that callback. DecodeRunLength32 has a loop of its own because its runs
 * stop at the end of a row. The encoders gather equal values and flush a run either as literals or
 * as a run token.
 */
#include "codec/formats/RunLengthFormats.h"

#include <algorithm>
#include <cstring>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/logging/Logging.h"

namespace klshared
{
namespace
{

// The caller makes sure that `unitBytes` bytes are there. The bytes of a 4-byte unit are widened
// before the shift, since a byte promoted to int and shifted by 24 could reach the sign bit.
std::uint32_t ReadUnit(const std::uint8_t* p, std::uint32_t unitBytes)
{
    switch (unitBytes)
    {
        case 1:
            return p[0];
        case 2:
            return static_cast<std::uint32_t>(p[0] | p[1] << 8);
        default:
            return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
}

// Bits of the value above the unit's size are dropped: 0x1234 as a 1-byte unit becomes 0x34.
void WriteUnit(std::uint8_t* p, std::uint32_t unitBytes, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    if (unitBytes >= 2)
    {
        p[1] = static_cast<std::uint8_t>(value >> 8);
    }
    if (unitBytes == 4)
    {
        p[2] = static_cast<std::uint8_t>(value >> 16);
        p[3] = static_cast<std::uint8_t>(value >> 24);
    }
}

// Reads units from the front of the data; false once the data is used up.
class UnitReader
{
public:
    // Null data counts as empty whatever length is given, so Next answers false at once.
    UnitReader(const std::uint8_t* data, std::size_t length, std::uint32_t unitBytes)
        : m_data(data), m_left(data == nullptr ? 0 : length), m_unit(unitBytes)
    {
    }

    bool Next(std::uint32_t& value)
    {
        // A tail shorter than one unit is never read: 7 bytes of 4-byte units give one unit, then
        // false.
        if (m_left < m_unit)
        {
            return false;
        }
        value = ReadUnit(m_data, m_unit);
        m_data += m_unit;
        m_left -= m_unit;
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_left;
    std::uint32_t m_unit;
};

// Writes runs into the decoded rows of the area, the rest of a run going on
// at the left column of the next decoded row. `next(value, count)` gives the
// next run (a literal is a run of 1) or false at the end.
template <typename NextRun>
void FillRuns(const UnitPlane& plane, const DecodeArea& area, NextRun&& next)
{
    const CRect rect = area.rect;
    // This one check covers the whole fill: the loops below test nothing per unit, so the
    // rectangle must lie inside the plane before the first write.
    if (rect.IsRectEmpty() || !plane.Rect().Contains(rect) || plane.data == nullptr)
    {
        return;
    }
    const std::int64_t step = area.step == 0 ? 1 : area.step;
    std::uint32_t value = 0;
    std::uint32_t pending = 0;
    // 64 bits wide, because top + first or the last step past the bottom can exceed 32 bits.
    for (std::int64_t row = std::int64_t{rect.top} + area.first; row < rect.bottom; row += step)
    {
        std::uint8_t* out = plane.data + static_cast<std::size_t>(row) * plane.stride +
                            static_cast<std::size_t>(rect.left) * plane.unitBytes;
        for (std::int64_t column = rect.left; column < rect.right; ++column)
        {
            // A loop rather than an if: a run with count 0 is used up without writing, and the
            // next one is fetched for the same column. `value` and `pending` live outside the row
            // loop, which is what lets a run of 10 fill a row of 6 and put 4 into the next decoded
            // row.
            while (pending == 0)
            {
                if (!next(value, pending))
                {
                    return;
                }
            }
            WriteUnit(out, plane.unitBytes, value);
            out += plane.unitBytes;
            --pending;
        }
    }
}

// Leaves `value` alone and answers false for an index at or beyond the entry count; the decoders
// pass that false on to FillRuns, which stops there.
bool TableEntry(const ColourTable& table, std::uint32_t index, std::uint32_t& value)
{
    if (index >= table.entries)
    {
        return false;
    }
    value = ReadUnit(table.data + std::size_t{index} * table.entryBytes, table.entryBytes);
    return true;
}

// The entry size is limited to what ReadUnit can read. An entry count of 0 passes here, and then
// TableEntry refuses every index.
bool UsableTable(const ColourTable* table)
{
    return table != nullptr && table->data != nullptr &&
           (table->entryBytes == 1 || table->entryBytes == 2 || table->entryBytes == 4);
}

}  // namespace

// The plane only points into the bitmap's memory, so it must not be used longer than that memory
// lives. Below 8 bits per pixel the width is the byte length of a row, and rectangles on this
// plane then count bytes, not pixels.
UnitPlane UnitPlane::OfBitmap(const CBitmapBuffer& bitmap)
{
    UnitPlane plane;
    plane.data = bitmap.GetData();
    plane.stride = bitmap.GetStride();
    const std::uint32_t bpp = bitmap.GetBitsPerPixel();
    plane.unitBytes = bpp >= 8 ? bpp / 8 : 1;
    plane.width = bpp >= 8
                      ? bitmap.GetWidth()
                      : static_cast<std::uint32_t>(CBitmapBuffer::RowBytes(bitmap.GetWidth(), bpp));
    plane.height = bitmap.GetHeight();
    return plane;
}

CRect UnitPlane::Rect() const
{
    // Capped at the largest signed value, as a larger unsigned size would turn negative in the
    // rectangle.
    return CRect(0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(width, 0x7FFFFFFFu)),
                 static_cast<std::int32_t>(std::min<std::uint32_t>(height, 0x7FFFFFFFu)));
}

void DecodeRunLength32(CBitmapBuffer& bitmap, const CRect& rect, const std::uint8_t* data,
                       std::size_t length, bool xorIntoScreen)
{
    const std::uint32_t bpp = bitmap.GetBitsPerPixel();
    if (rect.IsRectEmpty() || !bitmap.GetRect().Contains(rect) || bpp == 0)
    {
        return;
    }
    // Words of the row: from the one holding the left pixel to the one
    // holding the right pixel; a last word that reaches past the row's
    // stride is written only in the bytes that lie inside it.
    const std::int64_t firstWord = std::int64_t{rect.left} * bpp / 32;
    // With 16 bits per pixel, left 3 and right 6 give the words 3 * 16 / 32 = 1 to 5 * 16 / 32 =
    // 2. Taking right - 1 keeps a rectangle that ends on a word border from claiming the word
    // after it.
    const std::int64_t lastWord = (std::int64_t{rect.right} - 1) * bpp / 32;
    const std::size_t stride = bitmap.GetStride();
    UnitReader reader(data, length, 4);
    auto apply = [&](std::uint8_t* row, std::int64_t word, std::uint32_t value)
    {
        const auto offset = static_cast<std::size_t>(word) * 4;
        // Callers check that the word starts inside the stride, so the subtraction cannot wrap.
        // With a stride of 6, word 1 starts at byte 4 and gets 2 bytes.
        const std::size_t bytes = std::min<std::size_t>(4, stride - offset);
        std::uint8_t packed[4];
        WriteUnit(packed, 4, value);
        for (std::size_t i = 0; i < bytes; ++i)
        {
            row[offset + i] = xorIntoScreen ? row[offset + i] ^ packed[i] : packed[i];
        }
    };
    for (std::int32_t y = rect.top; y < rect.bottom; ++y)
    {
        std::uint8_t* row = bitmap.Row(static_cast<std::uint32_t>(y));
        std::int64_t word = firstWord;
        while (word <= lastWord)
        {
            std::uint32_t unit = 0;
            if (!reader.Next(unit))
            {
                return;
            }
            if (unit != kMarker32)
            {
                // A word beyond the stride is not written but still uses up its unit, so that the
                // data and the word position stay in step.
                if (static_cast<std::size_t>(word) * 4 < stride)
                {
                    apply(row, word, unit);
                }
                ++word;
                continue;
            }
            std::uint32_t rawCount = 0;
            std::uint32_t value = 0;
            if (!reader.Next(rawCount) || !reader.Next(value))
            {
                return;
            }
            // Read as signed: 0xFFFFFFFF is -1 and is raised to 0 below, so the loop writes
            // nothing and the next token applies to the same word.
            const auto count = static_cast<std::int32_t>(rawCount);
            // At word 2 with last word 4, a count of 10 ends at min(12, 5) = 5; the other 7
            // repeats are lost and the next row starts with a new token.
            const std::int64_t end =
                std::min<std::int64_t>(word + std::max(count, 0), lastWord + 1);
            for (; word < end; ++word)
            {
                if (static_cast<std::size_t>(word) * 4 < stride)
                {
                    apply(row, word, value);
                }
            }
        }
    }
}

void DecodeMarkerFormat(const UnitPlane& plane, const DecodeArea& area, const std::uint8_t* data,
                        std::size_t length, std::uint32_t unitBytes, std::uint32_t marker,
                        const ColourTable* table)
{
    if (unitBytes != 1 && unitBytes != 2 && unitBytes != 4)
    {
        return;
    }
    const bool indexed = table != nullptr;
    // Entries are copied unconverted, so their size must equal the plane's unit; otherwise
    // WriteUnit would cut or pad them.
    if (indexed && (unitBytes != 1 || !UsableTable(table) || table->entryBytes != plane.unitBytes))
    {
        return;
    }
    if (!indexed && plane.unitBytes != unitBytes)
    {
        return;
    }
    UnitReader reader(data, length, unitBytes);
    auto pixel = [&](std::uint32_t unit, std::uint32_t& value)
    {
        if (indexed)
        {
            return TableEntry(*table, unit, value);
        }
        value = unitBytes == 4 ? unit | 0xFF000000u : unit;
        return true;
    };
    FillRuns(plane, area,
             [&](std::uint32_t& value, std::uint32_t& count)
             {
                 std::uint32_t unit = 0;
                 if (!reader.Next(unit))
                 {
                     return false;
                 }
                 // Only the first unit of a token is compared with the marker. The value that
                 // follows a marker is taken as it is, which is how a pixel equal to the marker
                 // can be sent: (marker, marker, 1).
                 if (unit != marker)
                 {
                     count = 1;
                     return pixel(unit, value);
                 }
                 std::uint32_t runValue = 0;
                 if (!reader.Next(runValue) || !reader.Next(count))
                 {
                     return false;
                 }
                 // The value is looked up even for a count of 0, so an index beyond the table ends
                 // the decoding there too.
                 return pixel(runValue, value);
             });
}

void DecodeColour128(const UnitPlane& plane, const DecodeArea& area, const std::uint8_t* data,
                     std::size_t length, const ColourTable* table)
{
    if (!UsableTable(table))
    {
        klhelper::Log(L"RLE_Decode128: coltable == NULL", klhelper::LogLevelError);
        return;
    }
    if (table->entryBytes != plane.unitBytes)
    {
        return;
    }
    UnitReader reader(data, length, 1);
    FillRuns(plane, area,
             [&](std::uint32_t& value, std::uint32_t& count)
             {
                 std::uint32_t byte = 0;
                 if (!reader.Next(byte))
                 {
                     return false;
                 }
                 if (byte < 0x80)
                 {
                     count = 1;
                     return TableEntry(*table, byte, value);
                 }
                 // The bytes 0x83 0x05 are five pixels of entry 3. The count is a full byte, so up
                 // to 255 is accepted although EncodeColour128 stops at 127.
                 if (!reader.Next(count))
                 {
                     return false;
                 }
                 return TableEntry(*table, byte - 0x80, value);
             });
}

void EncodeMarkerFormat(const std::vector<std::uint32_t>& values, std::uint32_t unitBytes,
                        std::uint32_t marker, std::vector<std::uint8_t>& out)
{
    // 4-byte units are a case apart because shifting a 32-bit value by 32 is undefined; 2 bytes
    // give 0xFFFF. The marker is compared unmasked, so it must fit into the unit.
    const std::uint32_t mask = unitBytes == 4 ? 0xFFFFFFFFu : (1u << (8 * unitBytes)) - 1;
    auto put = [&](std::uint32_t unit)
    {
        std::uint8_t bytes[4];
        WriteUnit(bytes, unitBytes, unit);
        out.insert(out.end(), bytes, bytes + unitBytes);
    };
    auto flush = [&](std::uint32_t value, std::uint32_t count)
    {
        // A run token costs three units, so one or two equal values are shorter as literals. The
        // marker's own value needs the token even once, or a decoder would take it for the start
        // of a run.
        if (count > 2 || value == marker)
        {
            put(marker);
            put(value);
            put(count);
        }
        else
        {
            for (std::uint32_t i = 0; i < count; ++i)
            {
                put(value);
            }
        }
    };
    std::uint32_t runValue = 0;
    std::uint32_t runLength = 0;
    for (const std::uint32_t raw : values)
    {
        const std::uint32_t value = raw & mask;
        // The cap keeps the count within a 1-byte unit. 300 equal values become runs of 255 and
        // 45; 257 become a run of 255 and two literals.
        if (runLength > 0 && value == runValue && runLength < 255)
        {
            ++runLength;
            continue;
        }
        if (runLength > 0)
        {
            flush(runValue, runLength);
        }
        runValue = value;
        runLength = 1;
    }
    // The loop flushes a run only when another begins, so the last one is still open here; empty
    // input leaves nothing to write.
    if (runLength > 0)
    {
        flush(runValue, runLength);
    }
}

void EncodeColour128(const std::vector<std::uint32_t>& indexes, std::vector<std::uint8_t>& out)
{
    std::uint32_t runIndex = 255;  // never a real index: the first pixel opens a run
    std::uint32_t runLength = 0;
    auto flush = [&]
    {
        // A run token takes two bytes, so it pays from three pixels on. With length 0, as before
        // the first pixel, the insert below adds nothing.
        if (runLength > 2)
        {
            out.push_back(static_cast<std::uint8_t>(0x80 + runIndex));
            out.push_back(static_cast<std::uint8_t>(runLength));
        }
        else
        {
            out.insert(out.end(), runLength, static_cast<std::uint8_t>(runIndex));
        }
    };
    for (const std::uint32_t index : indexes)
    {
        if (index == runIndex && runLength < 127)
        {
            ++runLength;
            continue;
        }
        flush();
        runIndex = index & 0x7F;
        runLength = 1;
    }
    // Writes the run still open at the end. 300 equal indexes come out as runs of 127, 127 and 46.
    flush();
}

}  // namespace klshared
