/*
 * Moves, copies and scales pixel areas, and supplies the sizes and default colour tables that go
 * with bitmaps. The two copy functions treat bad areas differently: a move inside one bitmap is
 * refused as a whole with a logged error, while a copy between bitmaps is cut down to what fits,
 * without a message. Both turn pixel columns into byte positions through ByteOffset. The index
 * layout of the 3-3-2 table must stay in step with the depth conversion that computes those
 * indices.
 */
#include "codec/bitmap/BitmapHelper.h"

#include <algorithm>
#include <cstring>

#include "codec/imaging/ImagePrimitives.h"
#include "core/bytes/BlockMove.h"
#include "core/logging/Logging.h"

namespace klshared::BitmapHelper
{
namespace
{

// The byte offset of pixel x in a row.
std::size_t ByteOffset(std::int64_t x, std::uint32_t bitsPerPixel)
{
    // Multiplies before dividing so that 4-bit depths work, and rounds down to a whole byte: at 4
    // bits x = 6 gives 3, while x = 5 gives 2, the byte shared with pixel 4.
    return static_cast<std::size_t>(x) * bitsPerPixel / 8;
}

}  // namespace

void CopyRectangle(CBitmapBuffer& bitmap, CPoint source, const CRect& destination)
{
    // 64-bit values keep the sums in the range checks below from overflowing when a coordinate is
    // near the 32-bit limit.
    const std::int64_t width = destination.Width();
    const std::int64_t height = destination.Height();
    const std::int64_t bitmapWidth = bitmap.GetWidth();
    const std::int64_t bitmapHeight = bitmap.GetHeight();
    if (source.x < 0 || source.y < 0 || width < 0 || height < 0 || source.x + width > bitmapWidth ||
        source.y + height > bitmapHeight)
    {
        klhelper::Log(L"BitmapHelper.CopyRectangle: source rectangle out of range",
                      klhelper::LogLevelError);
        return;
    }
    if (destination.left < 0 || destination.top < 0 || destination.right > bitmapWidth ||
        destination.bottom > bitmapHeight)
    {
        klhelper::Log(L"BitmapHelper.CopyRectangle: destination rectangle out of range",
                      klhelper::LogLevelError);
        return;
    }
    if (height == 0)
    {
        return;
    }
    const std::uint32_t bpp = bitmap.GetBitsPerPixel();
    const std::size_t rowBytes = ByteOffset(width, bpp);
    const std::size_t from = ByteOffset(source.x, bpp);
    const std::size_t to = ByteOffset(destination.left, bpp);
    const auto rows = static_cast<std::uint32_t>(height);
    // Moving up, rows are copied from the top, so a row is overwritten only after it has been
    // read.
    if (destination.top < source.y)
    {
        for (std::uint32_t k = 0; k < rows; ++k)
        {
            klhelper::MoveBlock(bitmap.Row(destination.top + k) + to,
                                bitmap.Row(source.y + k) + from, rowBytes);
        }
    }
    else
    {
        // Moving down: read each row before an earlier step overwrites it.
        for (std::uint32_t k = 0; k < rows; ++k)
        {
            // Moving four rows from 2 to 4 copies 5 to 7, 4 to 6, 3 to 5, then 2 to 4; from the
            // top, row 4 would be lost before its turn. With equal tops, source and target share a
            // row, and overlap is left to MoveBlock.
            klhelper::MoveBlock(bitmap.Row(destination.bottom - 1 - k) + to,
                                bitmap.Row(source.y + rows - 1 - k) + from, rowBytes);
        }
    }
}

void CopyBetweenBitmaps(const CBitmapBuffer& source, CBitmapBuffer& target, CPoint from,
                        const CRect& destination)
{
    // Clipping works only at the right and bottom edges; a negative corner on either side means
    // that nothing is copied.
    if (source.GetBitsPerPixel() != target.GetBitsPerPixel() || from.x < 0 || from.y < 0 ||
        destination.left < 0 || destination.top < 0)
    {
        return;
    }
    // The smallest of the three limits wins: 20 pixels wanted, 10 left in the source and 5 left in
    // the target copy 5.
    const std::int64_t width =
        std::min({destination.Width(), std::int64_t{source.GetWidth()} - from.x,
                  std::int64_t{target.GetWidth()} - destination.left});
    const std::int64_t height =
        std::min({destination.Height(), std::int64_t{source.GetHeight()} - from.y,
                  std::int64_t{target.GetHeight()} - destination.top});
    // A corner beyond an edge makes the size negative, and it must be caught before the conversion
    // to an unsigned byte count below.
    if (width <= 0 || height <= 0)
    {
        return;
    }
    const std::uint32_t bpp = source.GetBitsPerPixel();
    imaging::Copy2D(source.Row(from.y) + ByteOffset(from.x, bpp), source.GetStride(),
                    target.Row(destination.top) + ByteOffset(destination.left, bpp),
                    target.GetStride(), ByteOffset(width, bpp), static_cast<std::size_t>(height));
}

void ResizeBitmap(const std::uint8_t* source, std::uint32_t sourceStep, std::uint8_t* destination,
                  std::uint32_t destinationStep, Dimensions sourceSize, Dimensions destinationSize,
                  std::uint32_t bitsPerPixel)
{
    if (bitsPerPixel != 32 && bitsPerPixel != 8)
    {
        return;
    }
    // The last argument is the number of 8-bit channels in a pixel.
    imaging::ResizeLanczos3(source, sourceStep, sourceSize.width, sourceSize.height, destination,
                            destinationStep, destinationSize.width, destinationSize.height,
                            bitsPerPixel == 32 ? 4 : 1);
}

std::uint32_t GetBitmapInfoSize(std::uint32_t bitsPerPixel)
{
    if (bitsPerPixel == 16 || bitsPerPixel == 32)
    {
        return 52;
    }
    if (bitsPerPixel == 24 || bitsPerPixel > 8)
    {
        // Depths without a colour table (24, and anything the table would
        // make absurd) have the bare header.
        return 40;
    }
    // Only depths up to 8 get here, so the shift stays small: 4 bits give 40 + 64 = 104 bytes, 8
    // bits give 40 + 1024 = 1064.
    return 40 + 4 * (1u << bitsPerPixel);
}

void Fill332ColourTable(std::uint8_t* table)
{
    for (int r = 0; r < 8; ++r)
    {
        for (int g = 0; g < 8; ++g)
        {
            for (int b = 0; b < 4; ++b)
            {
                // The index has red in bits 5 to 7, green in bits 2 to 4 and blue in bits 0 and 1,
                // as ReduceRow builds it.
                std::uint8_t* entry = table + 4 * (32 * r + 4 * g + b);
                entry[0] = static_cast<std::uint8_t>(85 * b);
                // Adding half the step stretches 0 to 7 over the full byte: 7 gives 252 + 3 = 255,
                // and 4 gives 144 + 2 = 146.
                entry[1] = static_cast<std::uint8_t>(36 * g + g / 2);
                entry[2] = static_cast<std::uint8_t>(36 * r + r / 2);
            }
        }
    }
}

void FillGreyColourTable(std::uint8_t* table)
{
    for (int n = 0; n < 16; ++n)
    {
        // The middle of the 16 values that share a level, so shifting right by 4 returns n. Level
        // 0 shows as 8 and level 15 as 248.
        const auto grey = static_cast<std::uint8_t>(16 * n + 8);
        table[4 * n] = grey;
        table[4 * n + 1] = grey;
        table[4 * n + 2] = grey;
    }
}

}  // namespace klshared::BitmapHelper
