// YUV pictures (planar 4:2:0 and packed 4:2:2) to RGB. A four-byte target
// gets bytes 0 to 2 of each pixel; its byte 3 stays as it was.
#include "media/video/conversions/ColourTables.h"
#include "media/video/conversions/ConversionRoutines.h"
#include "media/video/conversions/FrameRows.h"

namespace klmultimedia
{

namespace
{

void Yuv420ToRgb(CVideoFrame& target, const CVideoFrame& source, std::uint32_t bytes)
{
    const YuvToRgbTables* tables = GetYuvToRgbTables();
    if (tables == nullptr || target.GetBuffer() == nullptr || !HasPlanes(source))
    {
        return;
    }
    const std::uint32_t width = CommonWidth(target, source);
    const std::uint32_t height = CommonHeight(target, source);
    if (height < 2)
    {
        return;
    }
    for (std::uint32_t y = 0; y < height; ++y)
    {
        const std::uint8_t* luma = Row(source, y);
        const std::uint8_t* u = URow(source, y / 2);
        const std::uint8_t* v = VRow(source, y / 2);
        std::uint8_t* out = Row(target, y);
        for (std::uint32_t x = 0; x < width; ++x, out += bytes)
        {
            RgbFromYuv(*tables, luma[x], u[x / 2], v[x / 2], out);
        }
    }
}

// Each pair (Y0, U, Y1, V) gives two pixels; every row has its own chroma.
void Yuy2ToRgb(CVideoFrame& target, const CVideoFrame& source, std::uint32_t bytes)
{
    const YuvToRgbTables* tables = GetYuvToRgbTables();
    if (tables == nullptr || target.GetBuffer() == nullptr || source.GetBuffer() == nullptr)
    {
        return;
    }
    const std::uint32_t pairs = CommonWidth(target, source) / 2;
    const std::uint32_t height = CommonHeight(target, source);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        const std::uint8_t* in = Row(source, y);
        std::uint8_t* out = Row(target, y);
        for (std::uint32_t pair = 0; pair < pairs; ++pair, in += 4, out += 2 * bytes)
        {
            RgbFromYuv(*tables, in[0], in[1], in[3], out);
            RgbFromYuv(*tables, in[2], in[1], in[3], out + bytes);
        }
    }
}

}  // namespace

void ConvertYuv420ToRgb24(CVideoFrame& target, const CVideoFrame& source)
{
    Yuv420ToRgb(target, source, 3);
}

void ConvertYuv420ToRgb32(CVideoFrame& target, const CVideoFrame& source)
{
    Yuv420ToRgb(target, source, 4);
}

void ConvertYuy2ToRgb24(CVideoFrame& target, const CVideoFrame& source)
{
    Yuy2ToRgb(target, source, 3);
}

void ConvertYuy2ToRgb32(CVideoFrame& target, const CVideoFrame& source)
{
    Yuy2ToRgb(target, source, 4);
}

}  // namespace klmultimedia
