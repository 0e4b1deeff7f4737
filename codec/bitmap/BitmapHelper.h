#pragma once

#include <cstdint>
#include <memory>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/system/CPoint.h"
#include "core/system/CRect.h"

namespace klshared
{

// Bitmap helpers of the screen codec. No state; run on the caller's thread.
namespace BitmapHelper
{

// Moves the area of `destination`'s size whose top-left corner is `source`
// to `destination` (right and bottom excluded), overlap-safe. Both areas
// must lie in the bitmap; otherwise one of the two range errors is logged
// and nothing changes.
void CopyRectangle(CBitmapBuffer& bitmap, CPoint source, const CRect& destination);

// Copies `destination`'s width x height pixels from `source` at the point to
// `target` at the rectangle's top-left corner. Both areas are clipped to
// their bitmaps (the same amount from both), and nothing is copied between
// bitmaps of different depths.
void CopyBetweenBitmaps(const CBitmapBuffer& source, CBitmapBuffer& target, CPoint from,
                        const CRect& destination);

// Scales an image with the Lanczos filter of three lobes; 32 and 8 bits per
// pixel, other depths change nothing.
void ResizeBitmap(const std::uint8_t* source, std::uint32_t sourceStep, std::uint8_t* destination,
                  std::uint32_t destinationStep, Dimensions sourceSize, Dimensions destinationSize,
                  std::uint32_t bitsPerPixel);

// Bytes of a bitmap information block for the depth: 52 for 16 and 32 bits,
// 40 for 24, otherwise 40 + 4 x 2^bits (header plus colour table).
std::uint32_t GetBitmapInfoSize(std::uint32_t bitsPerPixel);

// The built-in colour tables, 4 bytes an entry (blue, green, red; the fourth
// byte is not written): the 3-3-2 table of 256 entries (1,024 bytes) and the
// grey table of 16 entries (64 bytes).
void Fill332ColourTable(std::uint8_t* table);
void FillGreyColourTable(std::uint8_t* table);

}  // namespace BitmapHelper
}  // namespace klshared
