// CVideoFrame's choice of a conversion routine per (source, target) pair.
#include "media/video/CVideoFrame.h"
#include "media/video/conversions/ColourTables.h"
#include "media/video/conversions/ConversionRoutines.h"

namespace klmultimedia
{

void CVideoFrame::ChooseRoutine(const CVideoFrame& source)
{
    const VideoFormat& from = source.m_format;
    const PixelFormat s = from.pixelFormat;
    const PixelFormat t = m_format.pixelFormat;
    const std::int32_t divisor = m_format.scaleDivisor;
    // "If none": only a target without plane 0 gets a buffer; one that has
    // plane 0 (a caller's buffer) receives the pixels there.
    const auto packedIfNone = [&]
    {
        if (m_plane0 == nullptr)
        {
            AllocatePackedRgb(from);
        }
    };
    const auto planarIfNone = [&]
    {
        if (m_plane0 == nullptr)
        {
            AllocatePlanar(from);
        }
    };
    const auto byDivisor = [&](ConversionRoutine full, ConversionRoutine half) {
        return divisor == 1 ? full : divisor == 2 ? half : ConvertNone;
    };

    ConversionRoutine routine = ConvertNone;
    if (s == KLC_RGB_24 || s == KLC_RGB_32)
    {
        if (t == s)
        {
            packedIfNone();
            routine = CopyRows;
        }
        else if (t == KLC_RGB_24 || t == KLC_RGB_32)
        {
            packedIfNone();
            routine = t == KLC_RGB_24 ? ConvertRgb32ToRgb24 : ExpandRgb24ToRgb32;
        }
        else if (t == KLC_YV12)
        {
            routine = byDivisor(ConvertRgbToYv12, ConvertRgbToYv12Half);
            if (routine != ConvertNone)
            {
                planarIfNone();
                BuildRgbToYuvTables();
            }
        }
    }
    else if (IsPlanarFormat(s))
    {
        if (t == KLC_RGB_24)
        {
            packedIfNone();
            BuildYuvToRgbTables();
            routine = ConvertYuv420ToRgb24;
        }
        else if (t == KLC_RGB_32 && s == KLC_YV12)
        {
            AllocatePackedRgb(from);
            BuildYuvToRgbTables();
            routine = ConvertYuv420ToRgb32;
        }
        else if (IsPlanarFormat(t))
        {
            routine = byDivisor(ShowPlanes, CopyYv12Half);
            if (routine == CopyYv12Half)
            {
                planarIfNone();
            }
        }
        else if (t == KLC_YUY2 && s == KLC_YV12)
        {
            AllocateYuy2(from);
            routine = ConvertYuv420ToYuy2;
        }
    }
    else if (IsPacked422Format(s))
    {
        if (t == KLC_RGB_24 || t == KLC_RGB_32)
        {
            packedIfNone();
            BuildYuvToRgbTables();
            routine = t == KLC_RGB_24 ? ConvertYuy2ToRgb24 : ConvertYuy2ToRgb32;
        }
        else if (t == KLC_YV12)
        {
            routine = byDivisor(ConvertYuy2ToYv12, ConvertYuy2ToYv12Half);
            if (routine != ConvertNone)
            {
                planarIfNone();
            }
        }
        else if (IsPacked422Format(t))
        {
            routine = ShowPackedPixels;
        }
    }
    else if (s == KLC_MJPG)
    {
        if (t == KLC_RGB_24 || t == KLC_RGB_32)
        {
            packedIfNone();
            routine = ConvertJpegToRgb;
        }
        else if (t == KLC_YV12)
        {
            planarIfNone();
            routine = ConvertJpegToYv12;
        }
    }
    m_routine = routine;
}

}  // namespace klmultimedia
