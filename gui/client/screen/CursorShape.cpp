#include "gui/client/screen/CursorShape.h"

#include <algorithm>
#include <cstring>

#include "codec/bitmap/BitmapHelper.h"
#include "codec/bitmap/BitmapInfoHeader.h"
#include "codec/bitmap/CBitmapBuffer.h"

namespace klgui
{
namespace
{
namespace Header = klshared::BitmapInfoHeader;
using Bitmap = klshared::CBitmapBuffer;

std::shared_ptr<Bitmap> NewBitmap(std::int32_t width, std::int32_t height, std::uint32_t bits)
{
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    auto bitmap = std::make_shared<Bitmap>(w, h, bits, 0, klshared::Dimensions{w, h},
                                           Bitmap::ColorFormat::Default);
    std::memset(bitmap->GetData(), 0, bitmap->GetSize());
    return bitmap;
}

bool Bit(const std::uint8_t* row, std::int32_t x)
{
    return (row[x / 8] & (0x80 >> (x % 8))) != 0;
}

// Resamples a one-channel or four-channel image; the same size is a copy.
void Resample(const Bitmap& source, Bitmap& target)
{
    if (source.GetWidth() == target.GetWidth() && source.GetHeight() == target.GetHeight())
    {
        const std::size_t rowBytes = Bitmap::RowBytes(source.GetWidth(), source.GetBitsPerPixel());
        for (std::uint32_t row = 0; row < source.GetHeight(); ++row)
        {
            std::memcpy(target.Row(row), source.Row(row), rowBytes);
        }
        return;
    }
    klshared::BitmapHelper::ResizeBitmap(source.GetData(), source.GetStride(), target.GetData(),
                                         target.GetStride(), source.GetDimensions(),
                                         target.GetDimensions(), source.GetBitsPerPixel());
}

// One colour pixel as 0x00RRGGBB (32 bits: the word with its top byte).
std::uint32_t ColourPixel(const std::uint8_t* row, std::int32_t x, std::uint32_t bits,
                          const klhelper::ByteArrayTuple& palette)
{
    switch (bits)
    {
        case 32:
            return Header::Read32(row, 4 * static_cast<std::size_t>(x));
        case 24:
        {
            const std::uint8_t* const p = row + 3 * x;
            return static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
        }
        case 16:
        {
            const std::uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
            const auto expand = [](std::uint32_t five) { return five << 3 | five >> 2; };
            return expand((v >> 10) & 0x1F) << 16 | expand((v >> 5) & 0x1F) << 8 | expand(v & 0x1F);
        }
        default:
            break;
    }
    const std::int32_t perByte = static_cast<std::int32_t>(8 / bits);
    const int shift = static_cast<int>(8 - bits * (1 + x % perByte));
    const std::uint32_t index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
    if (4 * index + 2 < palette.Length())
    {
        const std::uint8_t* const entry = palette.Data() + 4 * index;
        return static_cast<std::uint32_t>(entry[2]) << 16 | entry[1] << 8 | entry[0];
    }
    // Without a palette a 1-bit cursor is black and white.
    return bits == 1 && index != 0 ? 0x00FFFFFFu : 0u;
}

// A bitmap information record given a new size and image size.
void WriteHeaderSize(std::uint8_t* header, std::int32_t width, std::int32_t height,
                     std::uint32_t imageBytes)
{
    Header::Write32(header, Header::kWidthOffset, static_cast<std::uint32_t>(width));
    Header::Write32(header, Header::kHeightOffset, static_cast<std::uint32_t>(height));
    Header::Write32(header, Header::kImageSizeOffset, imageBytes);
}

// The XOR mask of a shape without colour as grey colour in `target` (the
// scaled size): white where its bit was set.
void PaintXorMaskGrey(const CursorShape& shape, Bitmap& target)
{
    const auto scaledWidth = static_cast<std::int32_t>(target.GetWidth());
    const auto scaledHeight = static_cast<std::int32_t>(target.GetHeight());
    const auto xorBytes = shape.UnpackMask(0, shape.height);
    const auto resized = NewBitmap(scaledWidth, scaledHeight, 8);
    Resample(*xorBytes, *resized);
    for (std::int32_t row = 0; row < scaledHeight; ++row)
    {
        for (std::int32_t x = 0; x < scaledWidth; ++x)
        {
            *target.Pixel32(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(row)) =
                resized->Row(static_cast<std::uint32_t>(row))[x] * 0x010101u;
        }
    }
}

// The scaled shape's 32-bit colour: the shape's own resampled, or the grey
// of its XOR mask when it has no colour.
void ResampleColour(const CursorShape& shape, CursorShape& scaled)
{
    std::array<std::uint8_t, CursorShape::kColourHeaderBytes> newColourHeader{};
    const auto rowBytes = static_cast<std::uint32_t>(scaled.width) * 4;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(scaled.height);
    auto target = NewBitmap(scaled.width, scaled.height, 32);
    if (shape.HasColour())
    {
        newColourHeader = *shape.colourHeader;
        const auto width = static_cast<std::uint32_t>(shape.width);
        const auto height = static_cast<std::uint32_t>(shape.height);
        Bitmap source(const_cast<std::uint8_t*>(shape.colourBits.Data()), width, height, 32,
                      width * 4, klshared::Dimensions{width, height}, Bitmap::ColorFormat::Default);
        Resample(source, *target);
    }
    else
    {
        std::memcpy(newColourHeader.data(), shape.maskHeader->data(), 4);
        Header::SetPlanes(newColourHeader.data(), 1);
        Header::SetBitCount(newColourHeader.data(), 32);
        PaintXorMaskGrey(shape, *target);
    }
    WriteHeaderSize(newColourHeader.data(), scaled.width, scaled.height, imageBytes);
    klhelper::ByteArrayTuple newColour = klhelper::ByteArrayTuple::Allocate(imageBytes);
    for (std::int32_t row = 0; row < scaled.height; ++row)
    {
        std::memcpy(newColour.Data() + std::size_t{rowBytes} * row,
                    target->Row(static_cast<std::uint32_t>(row)), rowBytes);
    }
    scaled.colourBits = newColour;
    scaled.colourHeader = newColourHeader;
}

// The scaled shape's mask: the AND mask resampled (a colour cursor's whole
// mask, the second half of one without colour).
void ResampleAndMask(const CursorShape& shape, CursorShape& scaled)
{
    const std::uint32_t newStride = CursorShape::MaskStride(scaled.width);
    const std::uint32_t maskBytes = newStride * static_cast<std::uint32_t>(scaled.height);
    auto newMask = klhelper::ByteArrayTuple::Allocate(maskBytes);
    std::memset(newMask.Data(), 0, maskBytes);
    std::array<std::uint8_t, CursorShape::kMaskHeaderBytes> newMaskHeader = *shape.maskHeader;
    WriteHeaderSize(newMaskHeader.data(), scaled.width, scaled.height, maskBytes);
    const auto andBytes = shape.UnpackMask(shape.HasColour() ? 0 : shape.height, shape.height);
    const auto resizedAnd = NewBitmap(scaled.width, scaled.height, 8);
    Resample(*andBytes, *resizedAnd);
    CursorShape::PackMask(*resizedAnd, newMask.Data(), newStride, 0);
    scaled.maskBits = newMask;
    scaled.maskHeader = newMaskHeader;
}
}  // namespace

std::uint32_t CursorShape::MaskStride(std::int32_t width)
{
    return static_cast<std::uint32_t>(Header::RowBytes(static_cast<std::uint32_t>(width), 1));
}

std::uint32_t CursorShape::ColourBitCount() const
{
    return colourHeader ? Header::BitCount(colourHeader->data()) : 0;
}

bool CursorShape::IsUsable() const
{
    if (!maskHeader || width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
    {
        return false;
    }
    const auto maskRows = static_cast<std::uint64_t>(HasColour() ? height : 2 * height);
    if (maskBits.Length() < std::uint64_t{MaskStride(width)} * maskRows)
    {
        return false;
    }
    if (!HasColour())
    {
        return true;
    }
    const std::uint32_t bits = ColourBitCount();
    static constexpr std::uint32_t kDepths[] = {1, 4, 8, 16, 24, 32};
    return std::find(std::begin(kDepths), std::end(kDepths), bits) != std::end(kDepths) &&
           colourBits.Length() >= Header::RowBytes(static_cast<std::uint32_t>(width), bits) *
                                      static_cast<std::uint64_t>(height);
}

std::shared_ptr<Bitmap> CursorShape::UnpackMask(std::int32_t firstRow, std::int32_t rows) const
{
    auto bytes = NewBitmap(width, rows, 8);
    const std::uint32_t stride = MaskStride(width);
    for (std::int32_t row = 0; row < rows; ++row)
    {
        const std::uint8_t* const bits = maskBits.Data() + std::size_t{stride} * (firstRow + row);
        std::uint8_t* const target = bytes->Row(static_cast<std::uint32_t>(row));
        for (std::int32_t x = 0; x < width; ++x)
        {
            target[x] = Bit(bits, x) ? 255 : 0;
        }
    }
    return bytes;
}

void CursorShape::PackMask(const Bitmap& bytes, std::uint8_t* mask, std::uint32_t maskStride,
                           std::int32_t firstRow)
{
    for (std::uint32_t row = 0; row < bytes.GetHeight(); ++row)
    {
        const std::uint8_t* const source = bytes.Row(row);
        std::uint8_t* const target = mask + std::size_t{maskStride} * (firstRow + row);
        for (std::uint32_t x = 0; x < bytes.GetWidth(); ++x)
        {
            if ((source[x] & 0x80) != 0)
            {
                target[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
}

CursorShape CursorShape::Scaled(double factor) const
{
    if (!IsUsable())
    {
        return CursorShape{};
    }
    const bool colour = HasColour();
    const std::uint32_t colourBitCount = ColourBitCount();
    const bool resampled = !colour || colourBitCount == 32;
    const double f = resampled ? factor : 1.0;
    CursorShape scaled;
    scaled.width = static_cast<std::int32_t>(width * f);
    scaled.height = static_cast<std::int32_t>(height * f);
    scaled.hotSpotX = static_cast<std::int32_t>(hotSpotX * f);
    scaled.hotSpotY = static_cast<std::int32_t>(hotSpotY * f);
    scaled.parameter9 = static_cast<std::int32_t>(parameter9 * f);
    if (scaled.width < 1 || scaled.height < 1 || scaled.width > kMaxSide ||
        scaled.height > kMaxSide)
    {
        return CursorShape{};
    }
    if (resampled)
    {
        ResampleColour(*this, scaled);
    }
    else
    {
        // Kept as it is (same size): only the AND mask is rebuilt.
        scaled.colourHeader = *colourHeader;
        scaled.colourBits = colourBits;
    }
    ResampleAndMask(*this, scaled);
    return scaled;
}

std::shared_ptr<Bitmap> CursorShape::CreateCursorBitmap(
    bool alpha, const klhelper::ByteArrayTuple& palette) const
{
    if (!IsUsable())
    {
        return nullptr;
    }
    auto argb = NewBitmap(width, height, 32);
    const std::uint32_t maskStride = MaskStride(width);
    const std::uint32_t bits = ColourBitCount();
    const auto colourStride =
        static_cast<std::size_t>(Header::RowBytes(static_cast<std::uint32_t>(width), bits));
    if (HasColour() && alpha && bits == 32)
    {
        for (std::int32_t row = 0; row < height; ++row)
        {
            std::memcpy(argb->Row(static_cast<std::uint32_t>(row)),
                        colourBits.Data() + colourStride * row, std::size_t{4} * width);
        }
        return argb;
    }
    const std::int32_t andFirstRow = HasColour() ? 0 : height;
    for (std::int32_t row = 0; row < height; ++row)
    {
        const std::uint8_t* const andRow =
            maskBits.Data() + std::size_t{maskStride} * (andFirstRow + row);
        const std::uint8_t* const xorRow = maskBits.Data() + std::size_t{maskStride} * row;
        const std::uint8_t* const colourRow =
            HasColour() ? colourBits.Data() + colourStride * row : nullptr;
        auto* const target =
            reinterpret_cast<std::uint32_t*>(argb->Row(static_cast<std::uint32_t>(row)));
        for (std::int32_t x = 0; x < width; ++x)
        {
            const bool andBit = Bit(andRow, x);
            std::uint32_t pixel = 0;
            if (colourRow)
            {
                const std::uint32_t c = ColourPixel(colourRow, x, bits, palette);
                // A set AND bit over a colour inverts the screen there; shown
                // as the inverse colour, opaque.
                pixel = !andBit ? (c | 0xFF000000u) : (c != 0 ? ~c : 0u);
            }
            else
            {
                const bool xorBit = Bit(xorRow, x);
                pixel =
                    !andBit ? (xorBit ? 0xFFFFFFFFu : 0xFF000000u) : (xorBit ? 0xFF000000u : 0u);
            }
            target[x] = pixel;
        }
    }
    return argb;
}

}  // namespace klgui
