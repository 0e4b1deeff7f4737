#pragma once

#include <cstdint>

#include "media/video/PixelFormat.h"

namespace klmultimedia
{

// The geometry of a frame and of a video encoder.
struct VideoFormat
{
    std::uint32_t width = 0;   // pixels
    std::uint32_t height = 0;  // pixels
    // 12 for the planar formats, 16 for the 4:2:2 ones, 16, 24 or 32 for RGB.
    std::uint32_t bitsPerPixel = 0;
    PixelFormat pixelFormat = KLC_UNDEF;
    // 1 for packed formats, 3 for planar ones; 0 when nobody filled it in.
    std::int32_t planeCount = 0;
    // The size ratio between a conversion's source and its target: 1 full
    // size, 2 half size.
    std::int32_t scaleDivisor = 1;
};

// Equal when pixel format, width, height and bits per pixel are; the plane
// count and the scale divisor take no part.
bool operator==(const VideoFormat& left, const VideoFormat& right);
bool operator!=(const VideoFormat& left, const VideoFormat& right);

}  // namespace klmultimedia
