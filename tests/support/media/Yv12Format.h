#pragma once

#include <cstdint>

#include "media/video/VideoFormat.h"

namespace kltest
{

// The planar 4:2:0 format the cameras and the Theora codec take, at a size.
inline klmultimedia::VideoFormat Yv12Format(std::uint32_t width, std::uint32_t height)
{
    klmultimedia::VideoFormat format;
    format.width = width;
    format.height = height;
    format.bitsPerPixel = 12;
    format.pixelFormat = klmultimedia::KLC_YV12;
    format.planeCount = 3;
    return format;
}

// A format of one plane of packed pixels (RGB, 4:2:2), at a size.
inline klmultimedia::VideoFormat PackedFormat(klmultimedia::PixelFormat pixelFormat,
                                              std::uint32_t bitsPerPixel, std::uint32_t width,
                                              std::uint32_t height)
{
    klmultimedia::VideoFormat format;
    format.width = width;
    format.height = height;
    format.bitsPerPixel = bitsPerPixel;
    format.pixelFormat = pixelFormat;
    format.planeCount = 1;
    return format;
}

}  // namespace kltest
