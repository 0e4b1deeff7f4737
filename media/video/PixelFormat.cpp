#include "media/video/PixelFormat.h"

namespace klmultimedia
{

const wchar_t* PixelFormatName(std::int32_t format)
{
    static const wchar_t* const kNames[] = {L"KLC_UNDEF",  L"KLC_RGB_16", L"KLC_RGB_24",
                                            L"KLC_RGB_32", L"KLC_YV12",   L"KLC_IYUV",
                                            L"KLC_YUY2",   L"KLC_UYVY",   L"KLC_MJPG"};
    if (format < KLC_UNDEF || format > KLC_MJPG)
    {
        return L"Unknown";
    }
    return kNames[format];
}

bool IsPlanarFormat(std::int32_t format)
{
    return format == KLC_YV12 || format == KLC_IYUV;
}

bool IsPacked422Format(std::int32_t format)
{
    return format == KLC_YUY2 || format == KLC_UYVY;
}

bool IsRgbFormat(std::int32_t format)
{
    return format == KLC_RGB_16 || format == KLC_RGB_24 || format == KLC_RGB_32;
}

}  // namespace klmultimedia
