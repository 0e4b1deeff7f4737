/*
 * Changes screen pixels from one colour depth to another, a clipped rectangle at a time. Reducing
 * goes row by row through ReduceRow, which packs grey pairs, sums up a 3-3-2 index or builds a
 * 5-5-5 word; expanding writes one 32-bit value per pixel, through a colour table for 4- and 8-bit
 * sources. Both directions share one set of lookup tables, built on first need from the colour
 * tables of BitmapHelper. Clipping comes before row access, since the row loops do no bounds check
 * of their own on the rectangle.
 */
#include "codec/bitmap/BitmapDepthConversion.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "codec/bitmap/BitmapHelper.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"

namespace klshared
{
namespace
{

// The channel arrays hold values already shifted to their place in the 3-3-2 index, so an index is
// the plain sum of three lookups. The two byte tables are the palettes that ExpandBitmapTo32 hands
// out as defaults.
struct ConversionTables
{
    std::array<std::uint8_t, 256> red{};
    std::array<std::uint8_t, 256> green{};
    std::array<std::uint8_t, 256> blue{};
    // The 4-bit luminance of each 3-3-2 colour.
    std::array<std::uint8_t, 256> grey{};
    klhelper::ByteArrayTuple table332;
    klhelper::ByteArrayTuple tableGrey;
};

// The weights add up to 100, so 8-bit channels give at most 255 and the result shifted right by 4
// fits a 4-bit grey level.
std::uint32_t Luminance(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return (30 * red + 59 * green + 11 * blue) / 100;
}

const ConversionTables& BuildConversionTables()
{
    static ConversionTables tables;
    static std::once_flag once;
    // Callers arriving during the first build wait for it, so the reference returned below refers
    // to filled tables.
    std::call_once(once,
                   []
                   {
                       for (std::uint32_t i = 0; i < 256; ++i)
                       {
                           // Adding 127 before dividing by 255 rounds to the nearest of 8 steps (4
                           // for blue) instead of cutting off: red 18 gives 253 / 255 = 0, red 19
                           // gives 260 / 255 = 1, and 255 gives 7, stored as 224.
                           tables.red[i] = static_cast<std::uint8_t>(((127 + 7 * i) / 255) << 5);
                           tables.green[i] = static_cast<std::uint8_t>(((127 + 7 * i) / 255) << 2);
                           tables.blue[i] = static_cast<std::uint8_t>((127 + 3 * i) / 255);
                       }
                       tables.table332 = klhelper::ByteArrayTuple::Allocate(1024);
                       BitmapHelper::Fill332ColourTable(tables.table332.Data());
                       tables.tableGrey = klhelper::ByteArrayTuple::Allocate(64);
                       BitmapHelper::FillGreyColourTable(tables.tableGrey.Data());
                       // Needs table332 filled first, as the grey levels are taken from its
                       // entries. Entries start with blue, hence the reversed indices: colour 224,
                       // pure red, has luminance 76 and becomes level 4.
                       for (std::uint32_t i = 0; i < 256; ++i)
                       {
                           const std::uint8_t* entry = tables.table332.Data() + 4 * i;
                           tables.grey[i] = static_cast<std::uint8_t>(
                               Luminance(entry[2], entry[1], entry[0]) >> 4);
                       }
                   });
    return tables;
}

CRect Clip(const CRect& rect, const CBitmapBuffer& a, const CBitmapBuffer& b)
{
    return rect.Intersect(a.GetRect()).Intersect(b.GetRect());
}

// The channels of a source pixel as (red, green, blue), 8 bits each.
void Channels(const std::uint8_t* row, std::uint32_t depth, std::int64_t x, std::uint32_t& red,
              std::uint32_t& green, std::uint32_t& blue)
{
    if (depth == 16)
    {
        // Little-endian 5-5-5 with red on top; bit 15 is ignored. Shifting by 3 leaves the low
        // bits zero, so a full channel reads 248, which still rounds to the highest 3-3-2 step.
        const std::uint32_t p = static_cast<std::uint32_t>(row[2 * x] | row[2 * x + 1] << 8);
        red = ((p >> 10) & 0x1F) << 3;
        green = ((p >> 5) & 0x1F) << 3;
        blue = (p & 0x1F) << 3;
        return;
    }
    const std::uint8_t* p = row + x * (depth / 8);
    blue = p[0];
    green = p[1];
    red = p[2];
}

// Converts one row. `left` and `right` must already be clipped to both bitmaps; `sourceWidth` is
// needed only for the pair loop, which can reach one pixel past `right`.
void ReduceRow(const std::uint8_t* in, std::uint8_t* out, std::uint32_t sourceDepth,
               std::uint32_t destinationDepth, std::int64_t left, std::int64_t right,
               std::int64_t sourceWidth, const ConversionTables& tables)
{
    if (sourceDepth == 8 || destinationDepth == 4)
    {
        // Two pixels a byte from an even left edge; a pair's second pixel
        // beyond the source's width counts as black.
        const std::int64_t first = left & ~std::int64_t{1};
        // The range grows outwards to whole bytes, so neighbours of the rectangle are converted
        // too: left 3 and right 5 give x = 2 and 4, which rewrites pixels 2 to 5.
        const std::int64_t last = (right + 1) & ~std::int64_t{1};
        for (std::int64_t x = first; x < last; x += 2)
        {
            std::uint32_t high = 0;
            std::uint32_t low = 0;
            const bool second = x + 1 < sourceWidth;
            if (sourceDepth == 8)
            {
                high = tables.grey[in[x]];
                low = second ? tables.grey[in[x + 1]] : 0;
            }
            else
            {
                std::uint32_t r = 0;
                std::uint32_t g = 0;
                std::uint32_t b = 0;
                Channels(in, sourceDepth, x, r, g, b);
                // A 24-bit source uses the plain mean, the other depths the weighted luminance.
                // Pure red (255, 0, 0) therefore becomes 85 >> 4 = 5 from 24 bits but 76 >> 4 = 4
                // from 32 bits.
                const bool mean = sourceDepth == 24;
                high = (mean ? (r + g + b) / 3 : Luminance(r, g, b)) >> 4;
                if (second)
                {
                    Channels(in, sourceDepth, x + 1, r, g, b);
                    // Divides once by 3 * 16 or 100 * 16, which gives the same level as the divide
                    // and shift used for the first pixel.
                    low = mean ? (r + g + b) / 48 : (30 * r + 59 * g + 11 * b) / 1600;
                }
            }
            out[x / 2] = static_cast<std::uint8_t>(high << 4 | (low & 0x0F));
        }
        return;
    }
    for (std::int64_t x = left; x < right; ++x)
    {
        if (destinationDepth == 8)
        {
            std::uint32_t r = 0;
            std::uint32_t g = 0;
            std::uint32_t b = 0;
            Channels(in, sourceDepth, x, r, g, b);
            // The three parts occupy separate bits, so the sum cannot carry and is at most 224 +
            // 28 + 3 = 255. Red 255, green 128, blue 0 gives 224 + 16 + 0 = 240.
            out[x] = static_cast<std::uint8_t>(tables.red[r] + tables.green[g] + tables.blue[b]);
            continue;
        }
        // 16-bit destination.
        std::uint32_t value = 0;
        if (sourceDepth == 24)
        {
            const std::uint8_t* p = in + 3 * x;
            // Keeps the top five bits of each channel without rounding. Bytes 40 80 FF (hex; blue,
            // green, red) become 0x0008 | 0x0200 | 0x7C00 = 0x7E08; the 32-bit branch gives the
            // same and drops the fourth byte.
            value = ((std::uint32_t{p[1]} << 2) & 0x3E0) | (p[0] >> 3) |
                    ((std::uint32_t{p[2]} << 7) & 0x7C00);
        }
        else
        {
            const std::uint8_t* p = in + 4 * x;
            const std::uint32_t pixel = static_cast<std::uint32_t>(p[0]) |
                                        std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
            value = ((pixel >> 6) & 0x3E0) | ((pixel >> 9) & 0x7C00) | ((pixel >> 3) & 0x1F);
        }
        out[2 * x] = static_cast<std::uint8_t>(value);
        out[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
    }
}

std::uint32_t TableColour(const klhelper::ByteArrayTuple& table, std::uint32_t index)
{
    // The table may come from the caller and be short, so an index outside it yields black. Only
    // three bytes of an entry are read: with 64 bytes, index 15 passes (63) and index 16 does not
    // (67).
    if (std::size_t{index} * 4 + 3 > table.Length())
    {
        return 0;
    }
    const std::uint8_t* entry = table.Data() + 4 * index;
    return std::uint32_t{entry[2]} << 16 | std::uint32_t{entry[1]} << 8 | entry[0];
}

}  // namespace

void ReduceBitmapDepth(const CBitmapBuffer& source, CBitmapBuffer& destination, const CRect& rect)
{
    const std::uint32_t from = source.GetBitsPerPixel();
    const std::uint32_t to = destination.GetBitsPerPixel();
    // An unknown source depth is logged; an unsupported pair of depths or an empty area further
    // down returns silently.
    if (from != 8 && from != 16 && from != 24 && from != 32)
    {
        klhelper::Log(klhelper::LogFormat(L"cannot handle bit depth: %1%") % from,
                      klhelper::LogLevelError);
        return;
    }
    const bool supported = from == 8 || (to == 4 || to == 8 || (to == 16 && from != 16));
    const CRect area = Clip(rect, source, destination);
    if (!supported || area.IsRectEmpty())
    {
        return;
    }
    const ConversionTables& tables = BuildConversionTables();
    for (std::int32_t y = area.top; y < area.bottom; ++y)
    {
        ReduceRow(source.Row(static_cast<std::uint32_t>(y)),
                  destination.Row(static_cast<std::uint32_t>(y)), from, to, area.left, area.right,
                  source.GetWidth(), tables);
    }
}

void ExpandBitmapTo32(const CBitmapBuffer& source, CBitmapBuffer& destination, const CRect& rect,
                      klhelper::ByteArrayTuple& colourTable)
{
    const std::uint32_t from = source.GetBitsPerPixel();
    if (destination.GetBitsPerPixel() != 32)
    {
        return;
    }
    // Runs before the clipping, so an empty table is filled even if no pixel is converted. A table
    // that has content is kept whatever the depth: going on to 8 bits with the 16-entry grey
    // default would turn indices from 16 up black, so empty it when the depth changes.
    if (from <= 8 && colourTable.Empty())
    {
        const ConversionTables& tables = BuildConversionTables();
        colourTable = from == 4 ? tables.tableGrey : tables.table332;
    }
    const CRect area = Clip(rect, source, destination);
    if (area.IsRectEmpty() || (from != 4 && from != 8 && from != 16 && from != 24))
    {
        return;
    }
    for (std::int32_t y = area.top; y < area.bottom; ++y)
    {
        const std::uint8_t* in = source.Row(static_cast<std::uint32_t>(y));
        std::uint32_t* out = destination.Pixel32(0, static_cast<std::uint32_t>(y));
        // Pixel by pixel, so that an odd edge of a 4-bit source stays inside.
        for (std::int64_t x = area.left; x < area.right; ++x)
        {
            switch (from)
            {
                case 4:
                    // The even pixel sits in the high half of the byte, the same order in which
                    // ReduceRow packs.
                    out[x] =
                        TableColour(colourTable, (x % 2 == 0) ? in[x / 2] >> 4 : in[x / 2] & 0x0F);
                    break;
                case 8:
                    out[x] = TableColour(colourTable, in[x]);
                    break;
                case 16:
                {
                    const std::uint32_t p =
                        static_cast<std::uint32_t>(in[2 * x] | in[2 * x + 1] << 8);
                    // Moves each five-bit channel to the top of its byte, with the low three bits
                    // left zero: 0x7FFF becomes 0xF8F8F8, not full white.
                    out[x] = ((p << 6) & 0xF800) | ((p & 0x1F) << 3) | ((p << 9) & 0xF80000);
                    break;
                }
                default:
                    out[x] = std::uint32_t{in[3 * x]} << 16 | std::uint32_t{in[3 * x + 1]} << 8 |
                             in[3 * x + 2];
                    break;
            }
        }
    }
}

}  // namespace klshared
