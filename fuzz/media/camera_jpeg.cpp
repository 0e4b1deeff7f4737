// A camera's JPEG pictures as the frames decode them: the first two bytes
// are the width and height the camera announced (a picture of another size
// is refused), the rest is the picture, decoded into an RGB_32 and a YV12
// target twice, so that the second decoding starts from whatever state the
// first one left. Nothing escapes with an exception; the targets keep the
// announced geometry.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/video/CVideoFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    klmultimedia::VideoFormat format;
    format.pixelFormat = klmultimedia::KLC_MJPG;
    format.width = input.TakeByte();
    format.height = input.TakeByte();
    std::vector<std::uint8_t> picture(data + (size < 2 ? size : 2), data + size);
    if (picture.empty())
    {
        return 0;
    }
    const klmultimedia::CVideoFrame source(format, picture.data(),
                                           static_cast<std::uint32_t>(picture.size()), false);
    for (const klmultimedia::PixelFormat target :
         {klmultimedia::KLC_RGB_32, klmultimedia::KLC_YV12})
    {
        klmultimedia::CVideoFrame frame(target, 1);
        for (int pass = 0; pass < 2; ++pass)
        {
            klfuzz::Require(frame.ConvertFrom(source));
            klfuzz::Require(frame.GetWidth() == format.width && frame.GetHeight() == format.height);
        }
    }
    return 0;
}
