#pragma once

#include <cstdint>

namespace klmultimedia
{

// The pixel formats a video frame knows. A 32-bit signed value; anything
// outside 0 to 8 can arrive (a camera, a peer) and is treated as unknown.
enum PixelFormat : std::int32_t
{
    KLC_UNDEF = 0,   // no pixels
    KLC_RGB_16 = 1,  // packed, 2 bytes a pixel
    KLC_RGB_24 = 2,  // packed, 3 bytes a pixel
    KLC_RGB_32 = 3,  // packed, 4 bytes a pixel
    KLC_YV12 = 4,    // planar 4:2:0: Y, then V, then U (each chroma plane a quarter of Y)
    KLC_IYUV = 5,    // planar 4:2:0: Y, then U, then V
    KLC_YUY2 = 6,    // packed 4:2:2, 4 bytes for 2 pixels: Y0, U, Y1, V
    KLC_UYVY = 7,    // packed 4:2:2; converted with the byte positions of KLC_YUY2
    KLC_MJPG = 8     // one JPEG picture, no geometry of its own
};

// The enumerator's name ("KLC_YV12"), "Unknown" for a value outside 0 to 8.
const wchar_t* PixelFormatName(std::int32_t format);

bool IsPlanarFormat(std::int32_t format);     // KLC_YV12, KLC_IYUV
bool IsPacked422Format(std::int32_t format);  // KLC_YUY2, KLC_UYVY
bool IsRgbFormat(std::int32_t format);        // KLC_RGB_16, KLC_RGB_24, KLC_RGB_32

}  // namespace klmultimedia
