// YUV pictures (planar 4:2:0 and packed 4:2:2) to RGB. A four-byte target
// gets bytes 0 to 2 of each pixel; its byte 3 stays as it was.
#include <cstring>

#include "media/video/conversions/ColourTables.h"
#include "media/video/conversions/ConversionRoutines.h"
#include "media/video/conversions/FrameRows.h"

namespace klmultimedia
{

namespace
{

// The chroma terms of one U, V pair, looked up once for the pixels that
// share it.
struct ChromaTerms
{
    int byte0, byte1, byte2;
};

ChromaTerms Terms(const YuvToRgbTables& t, int u, int v)
{
    return {t.c0[u] + 256, t.c1[u] + t.c2[v] + 256, t.c3[v] + 256};
}

// One OR of three clamped lookups forms the 24-bit pixel. A four-byte
// pixel is written as one word that keeps its byte 3.
template <std::uint32_t kBytes>
void StorePixel(const YuvToRgbTables& t, int y, const ChromaTerms& c, std::uint8_t* out)
{
    const std::uint32_t rgb =
        t.clamp0[y + c.byte0] | t.clamp8[y + c.byte1] | t.clamp16[y + c.byte2];
    if constexpr (kBytes == 4)
    {
        std::uint32_t word;
        std::memcpy(&word, out, 4);
        word = (word & 0xFF000000u) | rgb;
        std::memcpy(out, &word, 4);
    }
    else
    {
        out[0] = static_cast<std::uint8_t>(rgb);
        out[1] = static_cast<std::uint8_t>(rgb >> 8);
        out[2] = static_cast<std::uint8_t>(rgb >> 16);
    }
}

template <std::uint32_t kBytes>
void Yuv420ToRgb(CVideoFrame& target, const CVideoFrame& source)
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
        std::uint32_t x = 0;
        for (; x + 1 < width; x += 2, out += 2 * kBytes)
        {
            const ChromaTerms terms = Terms(*tables, u[x / 2], v[x / 2]);
            StorePixel<kBytes>(*tables, luma[x], terms, out);
            StorePixel<kBytes>(*tables, luma[x + 1], terms, out + kBytes);
        }
        if (x < width)
        {
            StorePixel<kBytes>(*tables, luma[x], Terms(*tables, u[x / 2], v[x / 2]), out);
        }
    }
}

// Each pair (Y0, U, Y1, V) gives two pixels; every row has its own chroma.
template <std::uint32_t kBytes>
void Yuy2ToRgb(CVideoFrame& target, const CVideoFrame& source)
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
        for (std::uint32_t pair = 0; pair < pairs; ++pair, in += 4, out += 2 * kBytes)
        {
            const ChromaTerms terms = Terms(*tables, in[1], in[3]);
            StorePixel<kBytes>(*tables, in[0], terms, out);
            StorePixel<kBytes>(*tables, in[2], terms, out + kBytes);
        }
    }
}

}  // namespace

void ConvertYuv420ToRgb24(CVideoFrame& target, const CVideoFrame& source)
{
    Yuv420ToRgb<3>(target, source);
}

void ConvertYuv420ToRgb32(CVideoFrame& target, const CVideoFrame& source)
{
    Yuv420ToRgb<4>(target, source);
}

void ConvertYuy2ToRgb24(CVideoFrame& target, const CVideoFrame& source)
{
    Yuy2ToRgb<3>(target, source);
}

void ConvertYuy2ToRgb32(CVideoFrame& target, const CVideoFrame& source)
{
    Yuy2ToRgb<4>(target, source);
}

}  // namespace klmultimedia
