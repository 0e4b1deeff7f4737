#pragma once

#include <memory>

namespace klmultimedia
{
class CVideoFrame;
}  // namespace klmultimedia

namespace klshared
{
class CBitmapBuffer;
}  // namespace klshared

namespace klgui
{

// A decoded picture as a video layer draws it: `picture` converted into
// `display` (a KLC_RGB_32 frame its owner keeps across pictures, so that the
// conversion is chosen and its buffer made once per source format), then
// copied into a new bitmap of 32-bit pixels (bytes blue, green, red, alpha
// 255), rows top down. Empty, with nothing changed in the picture, when no
// conversion to RGB exists for its format or it has no pixels.
std::shared_ptr<klshared::CBitmapBuffer> PictureToBitmap(klmultimedia::CVideoFrame& display,
                                                         const klmultimedia::CVideoFrame& picture);

}  // namespace klgui
