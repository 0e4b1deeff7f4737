#include "gui/widgets/video/VideoPictureBitmap.h"

#include <cstdint>
#include <cstring>

#include "codec/bitmap/CBitmapBuffer.h"
#include "media/video/CVideoFrame.h"

namespace klgui
{

std::shared_ptr<klshared::CBitmapBuffer> PictureToBitmap(klmultimedia::CVideoFrame& display,
                                                         const klmultimedia::CVideoFrame& picture)
{
    if (picture.GetWidth() == 0 || picture.GetHeight() == 0 || !picture.GetBuffer() ||
        !display.ConvertFrom(picture))
    {
        return nullptr;
    }
    const std::uint32_t width = display.GetWidth();
    const std::uint32_t height = display.GetHeight();
    const std::uint8_t* firstRow = display.GetBuffer();
    const std::int64_t stride = display.GetStride();
    if (!firstRow || width == 0 || height == 0 ||
        static_cast<std::uint64_t>(stride < 0 ? -stride : stride) < std::uint64_t{width} * 4)
    {
        return nullptr;
    }
    auto bitmap = std::make_shared<klshared::CBitmapBuffer>(
        width, height, 32, 0, klshared::Dimensions{width, height},
        klshared::CBitmapBuffer::ColorFormat::Default);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        // The display frame is bottom-up (negative stride): walking from
        // plane 0 by the stride gives the picture's rows from the top.
        const std::uint8_t* source = firstRow + static_cast<std::int64_t>(y) * stride;
        std::uint8_t* target = bitmap->Row(y);
        std::memcpy(target, source, std::size_t{width} * 4);
        // The conversion leaves the fourth byte as the buffer had it.
        for (std::uint32_t x = 0; x < width; ++x)
        {
            target[x * 4 + 3] = 0xFF;
        }
    }
    return bitmap;
}

}  // namespace klgui
