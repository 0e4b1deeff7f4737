// RGB pictures (3 or 4 bytes a pixel, bytes 0 to 2 used) to YV12.
#include "media/video/conversions/ColourTables.h"
#include "media/video/conversions/ConversionRoutines.h"
#include "media/video/conversions/FrameRows.h"

namespace klmultimedia
{

namespace
{

struct Rgb
{
    int b0, b1, b2;
};

Rgb PixelAt(const std::uint8_t* row, std::uint32_t x, std::uint32_t bytes)
{
    const std::uint8_t* p = row + x * bytes;
    return {p[0], p[1], p[2]};
}

// The per-byte mean of two pixels, rounded down. Four-byte pixels are
// averaged as one 32-bit sum: a carry out of one byte adds to the next, as
// the shift-only arithmetic of the camera path has always done.
Rgb MeanOfTwo(const std::uint8_t* row, std::uint32_t x, std::uint32_t bytes)
{
    const std::uint8_t* p = row + x * bytes;
    if (bytes == 4)
    {
        const std::uint32_t first = p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24;
        const std::uint32_t second = p[4] | p[5] << 8 | p[6] << 16 | std::uint32_t{p[7]} << 24;
        const std::uint32_t sum = first + second;
        return {int(sum & 0xFF) >> 1, int(sum >> 8 & 0xFF) >> 1, int(sum >> 16 & 0xFF) >> 1};
    }
    return {(p[0] + p[bytes]) >> 1, (p[1] + p[bytes + 1]) >> 1, (p[2] + p[bytes + 2]) >> 1};
}

// Writes the Y of a 2 × 2 block and its U and V from the four pixels' mean.
void StoreBlock(const RgbToYuvTables& t, const Rgb (&block)[4], std::uint8_t* y0, std::uint8_t* y1,
                std::uint8_t* u, std::uint8_t* v)
{
    y0[0] = YFromRgb(t, block[0].b0, block[0].b1, block[0].b2);
    y0[1] = YFromRgb(t, block[1].b0, block[1].b1, block[1].b2);
    y1[0] = YFromRgb(t, block[2].b0, block[2].b1, block[2].b2);
    y1[1] = YFromRgb(t, block[3].b0, block[3].b1, block[3].b2);
    const int m0 = (block[0].b0 + block[1].b0 + block[2].b0 + block[3].b0) >> 2;
    const int m1 = (block[0].b1 + block[1].b1 + block[2].b1 + block[3].b1) >> 2;
    const int m2 = (block[0].b2 + block[1].b2 + block[2].b2 + block[3].b2) >> 2;
    *u = UFromRgb(t, m0, m1, m2);
    *v = VFromRgb(t, m0, m1, m2);
}

std::uint32_t SourceBytes(const CVideoFrame& source)
{
    return source.GetPixelFormat() == KLC_RGB_32 ? 4 : 3;
}

}  // namespace

void ConvertRgbToYv12(CVideoFrame& target, const CVideoFrame& source)
{
    const RgbToYuvTables* tables = GetRgbToYuvTables();
    if (tables == nullptr || !HasPlanes(target) || source.GetBuffer() == nullptr)
    {
        return;
    }
    const std::uint32_t bytes = SourceBytes(source);
    const std::uint32_t width = CommonWidth(target, source) & ~1u;
    const std::uint32_t height = CommonHeight(target, source) & ~1u;
    for (std::uint32_t y = 0; y < height; y += 2)
    {
        const std::uint8_t* in0 = Row(source, y);
        const std::uint8_t* in1 = Row(source, y + 1);
        std::uint8_t* out0 = Row(target, y);
        std::uint8_t* out1 = Row(target, y + 1);
        std::uint8_t* u = URow(target, y / 2);
        std::uint8_t* v = VRow(target, y / 2);
        for (std::uint32_t x = 0; x < width; x += 2)
        {
            const Rgb block[4] = {PixelAt(in0, x, bytes), PixelAt(in0, x + 1, bytes),
                                  PixelAt(in1, x, bytes), PixelAt(in1, x + 1, bytes)};
            StoreBlock(*tables, block, out0 + x, out1 + x, u + x / 2, v + x / 2);
        }
    }
}

void ConvertRgbToYv12Half(CVideoFrame& target, const CVideoFrame& source)
{
    const RgbToYuvTables* tables = GetRgbToYuvTables();
    if (tables == nullptr || !HasPlanes(target) || source.GetBuffer() == nullptr)
    {
        return;
    }
    const std::uint32_t bytes = SourceBytes(source);
    const std::uint32_t width = CommonWidth(target, source, 2) & ~1u;
    // Target rows 2j and 2j+1 come from source rows 4j and 4j+1: the two
    // rows after them are skipped, not filtered.
    const std::uint32_t height = std::min(target.GetHeight(), (source.GetHeight() + 2) / 2) & ~1u;
    for (std::uint32_t y = 0; y < height; y += 2)
    {
        const std::uint8_t* in0 = Row(source, 2 * y);
        const std::uint8_t* in1 = Row(source, 2 * y + 1);
        std::uint8_t* out0 = Row(target, y);
        std::uint8_t* out1 = Row(target, y + 1);
        std::uint8_t* u = URow(target, y / 2);
        std::uint8_t* v = VRow(target, y / 2);
        for (std::uint32_t x = 0; x < width; x += 2)
        {
            const Rgb block[4] = {MeanOfTwo(in0, 2 * x, bytes), MeanOfTwo(in0, 2 * x + 2, bytes),
                                  MeanOfTwo(in1, 2 * x, bytes), MeanOfTwo(in1, 2 * x + 2, bytes)};
            StoreBlock(*tables, block, out0 + x, out1 + x, u + x / 2, v + x / 2);
        }
    }
}

}  // namespace klmultimedia
