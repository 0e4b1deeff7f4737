#include "ipc/desktop/input/PointerCommand.h"

#include <algorithm>
#include <vector>

#include "codec/bitmap/BitmapInfoHeader.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/CursorCommand.h"

namespace klshared
{
namespace
{

namespace Header = BitmapInfoHeader;

// The header records as partners size them: the colour header with its
// three bit-field masks, the mask's with its two colour entries.
constexpr std::size_t kColourHeaderBytes = 52;
constexpr std::size_t kMaskHeaderBytes = 48;
// The largest side a partner takes.
constexpr std::uint32_t kLargestSide = 256;

std::vector<std::uint8_t> InfoHeader(std::uint32_t width, std::uint32_t height, std::uint16_t bits,
                                     std::size_t bytes)
{
    std::vector<std::uint8_t> header(bytes, 0);
    Header::Write32(header.data(), Header::kSizeOffset, static_cast<std::uint32_t>(Header::kSize));
    Header::Write32(header.data(), Header::kWidthOffset, width);
    Header::Write32(header.data(), Header::kHeightOffset, height);
    Header::SetPlanes(header.data(), 1);
    Header::SetBitCount(header.data(), bits);
    return header;
}

// Premultiplied to straight alpha.
std::uint32_t Unpremultiplied(std::uint32_t pixel)
{
    const std::uint32_t alpha = pixel >> 24;
    if (alpha == 0 || alpha == 255)
    {
        return alpha == 0 ? 0 : pixel;
    }
    auto channel = [&](int shift)
    { return std::min<std::uint32_t>(255, ((pixel >> shift) & 0xFF) * 255 / alpha) << shift; };
    return alpha << 24 | channel(16) | channel(8) | channel(0);
}

void AddBytes(klhelper::BCommand& command, std::uint8_t number,
              const std::vector<std::uint8_t>& bytes)
{
    command.AddParam(number, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

}  // namespace

void WritePointerShape(klhelper::BCommand& command, const klplatform::PointerShape& shape)
{
    const std::uint32_t width = std::min(shape.width, kLargestSide);
    const std::uint32_t height = std::min(shape.height, kLargestSide);
    if (width == 0 || height == 0 || shape.pixels.size() < std::size_t{shape.width} * shape.height)
    {
        return;
    }
    const auto colourStride = static_cast<std::size_t>(Header::RowBytes(width, 32));
    const auto maskStride = static_cast<std::size_t>(Header::RowBytes(width, 1));
    std::vector<std::uint8_t> colour(colourStride * height, 0);
    std::vector<std::uint8_t> mask(maskStride * height, 0);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        // Bottom-up rows.
        const std::size_t row = height - 1 - y;
        for (std::uint32_t x = 0; x < width; ++x)
        {
            const std::uint32_t pixel =
                Unpremultiplied(shape.pixels[std::size_t{y} * shape.width + x]);
            Header::Write32(colour.data() + row * colourStride, 4 * std::size_t{x}, pixel);
            if ((pixel >> 24) == 0)
            {
                mask[row * maskStride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    AddBytes(command, cursorcommand::kParamColourHeader,
             InfoHeader(width, height, 32, kColourHeaderBytes));
    AddBytes(command, cursorcommand::kParamColourBits, colour);
    AddBytes(command, cursorcommand::kParamMaskHeader,
             InfoHeader(width, height, 1, kMaskHeaderBytes));
    AddBytes(command, cursorcommand::kParamMaskBits, mask);
    command.AddParamUInt(cursorcommand::kParamHotSpotX,
                         static_cast<std::uint32_t>(std::max(shape.hotSpotX, 0)));
    command.AddParamUInt(cursorcommand::kParamHotSpotY,
                         static_cast<std::uint32_t>(std::max(shape.hotSpotY, 0)));
}

void WritePointerPosition(klhelper::BCommand& command, std::int32_t x, std::int32_t y)
{
    command.AddParamUInt(cursorcommand::kParamPositionX, static_cast<std::uint32_t>(x));
    command.AddParamUInt(cursorcommand::kParamPositionY, static_cast<std::uint32_t>(y));
}

}  // namespace klshared
