#include "media/video/VideoFormat.h"

namespace klmultimedia
{

bool operator==(const VideoFormat& left, const VideoFormat& right)
{
    return left.pixelFormat == right.pixelFormat && left.width == right.width &&
           left.height == right.height && left.bitsPerPixel == right.bitsPerPixel;
}

bool operator!=(const VideoFormat& left, const VideoFormat& right)
{
    return !(left == right);
}

}  // namespace klmultimedia
