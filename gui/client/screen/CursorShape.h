#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/bytes/ByteArrayTuple.h"

namespace klshared
{
class CBitmapBuffer;
}

namespace klgui
{

// A partner's pointer shape as it travels, in the layout of a Windows
// cursor: a 1-bit mask and optionally a colour bitmap, each with its bitmap
// information record (the 40-byte header, then colour entries or masks),
// rows bottom-up and padded to 32 bits. A shape without colour has a mask
// of twice its height: the XOR mask first, then the AND mask.
//
// A plain value; its operations touch nothing else and run on any thread.
struct CursorShape
{
    static constexpr std::size_t kColourHeaderBytes = 52;
    static constexpr std::size_t kMaskHeaderBytes = 48;
    // The largest side a partner's cursor may have.
    static constexpr std::int32_t kMaxSide = 256;

    klhelper::ByteArrayTuple colourBits;
    std::optional<std::array<std::uint8_t, kColourHeaderBytes>> colourHeader;
    klhelper::ByteArrayTuple maskBits;
    std::optional<std::array<std::uint8_t, kMaskHeaderBytes>> maskHeader;
    std::int32_t hotSpotX = 0;
    std::int32_t hotSpotY = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The cursor command's parameter 9, scaled with the shape; not used here.
    std::int32_t parameter9 = 100;

    bool HasColour() const { return colourHeader.has_value(); }
    std::uint32_t ColourBitCount() const;

    // Whether the shape can be drawn: a size of 1 to kMaxSide each way, a
    // colour depth of 1, 4, 8, 16, 24 or 32 bits, and mask and colour bits
    // that hold every row their headers announce. A shape that is not is
    // never read.
    bool IsUsable() const;

    // The shape scaled by `factor` (sizes and hot spot truncated). A shape
    // without colour comes back as a 32-bit grey colour cursor with its AND
    // mask. Only 32-bit colour is resampled; other depths keep their pixels
    // and size. Nothing in this program scales by a factor other than 1.
    CursorShape Scaled(double factor) const;

    // The shape as non-premultiplied ARGB words, rows in the order of the
    // data (bottom-up); `alpha`: the 32-bit colour rows carry their own
    // alpha and are copied as they are. Colour depths up to 8 bits look
    // their pixels up in `palette` (4 bytes an entry: blue, green, red).
    // Empty for a shape that is not usable.
    std::shared_ptr<klshared::CBitmapBuffer> CreateCursorBitmap(
        bool alpha, const klhelper::ByteArrayTuple& palette) const;

    // The mask's rows (from `firstRow`, `rows` many) as one byte a pixel:
    // 255 for a set bit, 0 for a clear one; and back, setting the bit of
    // each byte whose top bit is set.
    std::shared_ptr<klshared::CBitmapBuffer> UnpackMask(std::int32_t firstRow,
                                                        std::int32_t rows) const;
    static void PackMask(const klshared::CBitmapBuffer& bytes, std::uint8_t* mask,
                         std::uint32_t maskStride, std::int32_t firstRow);
    // Bytes of one mask row.
    static std::uint32_t MaskStride(std::int32_t width);
};

}  // namespace klgui
