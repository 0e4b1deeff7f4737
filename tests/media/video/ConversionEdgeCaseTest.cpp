#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/video/CVideoFrame.h"
#include "media/video/conversions/ColourTables.h"
#include "tests/media/video/PictureFiles.h"

namespace
{

using namespace klmultimedia;
using Bytes = std::vector<std::uint8_t>;

Bytes Repeat(const Bytes& unit, std::size_t times)
{
    Bytes out;
    for (std::size_t i = 0; i < times; ++i)
    {
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
    {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The target's picture in the order of `expected`: RGB rows top-down, YV12
// as Y, U plane, V plane, 4:2:2 as its bytes.
Bytes Picture(const CVideoFrame& frame)
{
    switch (frame.GetPixelFormat())
    {
        case KLC_RGB_24:
            return kltest::PackedRows(frame, 3, 3);
        case KLC_RGB_32:
            return kltest::PackedRows(frame, 4, 4);
        case KLC_YUY2:
        case KLC_UYVY:
            return kltest::PackedRows(frame, 2, 2);
        default:
            return kltest::PlanarRows(frame);
    }
}

struct PixelCase
{
    const char* name;
    PixelFormat source;
    std::uint32_t width, height;
    Bytes pixels;  // the source, top-down; planar as Y, V, U (KLC_YV12) or Y, U, V
    PixelFormat target;
    std::int32_t divisor;
    bool converts;
    std::uint32_t targetWidth, targetHeight;
    Bytes expected;  // empty: the fresh target stays all zero
};

TEST(ConversionEdgeCaseTest, RoutinesGiveTheseBytes)
{
    const PixelCase cases[] = {
        {"black RGB_24 to YV12",
         KLC_RGB_24,
         2,
         2,
         Bytes(12, 0),
         KLC_YV12,
         1,
         true,
         2,
         2,
         {16, 16, 16, 16, 128, 128}},
        // 81 + 129 + 25: the three rounded entries of 255.
        {"white RGB_24 to YV12",
         KLC_RGB_24,
         2,
         2,
         Bytes(12, 255),
         KLC_YV12,
         1,
         true,
         2,
         2,
         {235, 235, 235, 235, 128, 128}},
        // Byte 0 is red's place: pure byte 0 lifts the U plane (red difference).
        {"byte 0 of RGB_32 drives U",
         KLC_RGB_32,
         2,
         2,
         Repeat({255, 0, 0, 0}, 4),
         KLC_YV12,
         1,
         true,
         2,
         2,
         {81, 81, 81, 81, 240, 90}},
        {"YUY2 grey pair to RGB_24",
         KLC_YUY2,
         2,
         1,
         {100, 128, 200, 128},
         KLC_RGB_24,
         1,
         true,
         2,
         1,
         {100, 100, 100, 200, 200, 200}},
        // Byte 0: clamp(128 + 177); byte 1: 128 − 90; byte 2: V 128 adds nothing.
        {"U 255 saturates byte 0",
         KLC_YUY2,
         2,
         1,
         {128, 255, 128, 128},
         KLC_RGB_24,
         1,
         true,
         2,
         1,
         {255, 38, 128, 255, 38, 128}},
        // A YUY2 source and an RGB_32 target without a buffer: it gets one.
        {"YUY2 to RGB_32 leaves byte 3",
         KLC_YUY2,
         2,
         1,
         {100, 128, 200, 128},
         KLC_RGB_32,
         1,
         true,
         2,
         1,
         {100, 100, 100, 0, 200, 200, 200, 0}},
        {"UYVY read with YUY2 positions",
         KLC_UYVY,
         2,
         1,
         {100, 128, 200, 128},
         KLC_RGB_24,
         1,
         true,
         2,
         1,
         {100, 100, 100, 200, 200, 200}},
        {"RGB_24 to RGB_32 adds a zero byte",
         KLC_RGB_24,
         2,
         1,
         {1, 2, 3, 4, 5, 6},
         KLC_RGB_32,
         1,
         true,
         2,
         1,
         {1, 2, 3, 0, 4, 5, 6, 0}},
        // Groups of four pixels: the fifth is not converted.
        {"RGB_32 to RGB_24 by fours", KLC_RGB_32, 5, 1,
         Concat({Repeat({9, 8, 7, 6}, 4), {5, 5, 5, 5}}), KLC_RGB_24, 1, true, 5, 1,
         Concat({Repeat({9, 8, 7}, 4), {0, 0, 0}})},
        {"RGB_16 has no routine", KLC_RGB_16, 2, 1, {1, 2, 3, 4}, KLC_RGB_24, 1, false, 0, 0, {}},
        {"YV12 to YUY2 shares chroma between rows",
         KLC_YV12,
         2,
         2,
         {10, 20, 30, 40, /*V*/ 77, /*U*/ 66},
         KLC_YUY2,
         1,
         true,
         2,
         2,
         {10, 66, 20, 77, 30, 66, 40, 77}},
        {"YV12 to YUY2 of one row does nothing",
         KLC_YV12,
         2,
         1,
         {10, 20},
         KLC_YUY2,
         1,
         true,
         2,
         1,
         Bytes(4, 0)},
        {"IYUV to RGB_24 of one row does nothing",
         KLC_IYUV,
         2,
         1,
         {10, 20},
         KLC_RGB_24,
         1,
         true,
         2,
         1,
         Bytes(6, 0)},
        // YUY2 4 × 2 to YV12 full size: U and V the truncated mean of two rows.
        {"YUY2 to YV12",
         KLC_YUY2,
         4,
         2,
         {1, 10, 2, 20, 3, 30, 4, 40, 5, 11, 6, 21, 7, 31, 8, 41},
         KLC_YV12,
         1,
         true,
         4,
         2,
         {1, 2, 3, 4, 5, 6, 7, 8, 10, 30, 20, 40}},
        // Half size: each Y the mean of a 2 × 2 block of samples, one chroma
        // sample over the whole 4 × 4 picture (means of means).
        {"YUY2 to YV12 at half size",
         KLC_YUY2,
         4,
         4,
         {0,  100, 4,  200, 8,  104, 12, 204, 16, 108, 20, 208, 24, 112, 28, 212,
          32, 116, 36, 216, 40, 120, 44, 220, 48, 124, 52, 224, 56, 128, 60, 228},
         KLC_YV12,
         2,
         true,
         2,
         2,
         {10, 18, 42, 50, 114, 214}},
        // A one-row planar picture has no chroma (2 + 2 × (2 / 4) bytes).
        // Half size takes source rows 0 and 1 and skips 2 and 3.
        {"RGB_24 to YV12 at half size skips rows",
         KLC_RGB_24,
         4,
         4,
         Concat({Bytes(24, 0), Bytes(24, 255)}),
         KLC_YV12,
         2,
         true,
         2,
         2,
         {16, 16, 16, 16, 128, 128}},
        // Four-byte pixels are averaged as one 32-bit sum: 200 + 100 carries
        // into byte 1, so the mean is (22, 1, 0), not (150, 0, 0).
        {"RGB_32 at half size carries between bytes",
         KLC_RGB_32,
         4,
         4,
         Repeat({200, 1, 0, 0, 100, 0, 0, 0}, 8),
         KLC_YV12,
         2,
         true,
         2,
         2,
         {23, 23, 23, 23, 138, 125}},
        {"YV12 half-size copy",
         KLC_YV12,
         4,
         4,
         {0, 2, 4, 6, 9,        9,  9, 9, 10,       12, 14, 16,
          9, 9, 9, 9, /*V*/ 50, 60, 7, 7, /*U*/ 20, 40, 7,  7},
         KLC_YV12,
         2,
         true,
         2,
         2,
         {1, 5, 11, 15, 30, 55}},
    };
    for (const PixelCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes pixels = c.pixels;
        VideoFormat format;
        format.pixelFormat = c.source;
        format.width = c.width;
        format.height = c.height;
        format.bitsPerPixel = kltest::BitsPerPixel(c.source);
        const CVideoFrame source(format, pixels.data(), static_cast<std::uint32_t>(pixels.size()),
                                 false);
        CVideoFrame target(c.target, c.divisor);
        ASSERT_EQ(target.ConvertFrom(source), c.converts);
        EXPECT_EQ(target.GetWidth(), c.targetWidth);
        EXPECT_EQ(target.GetHeight(), c.targetHeight);
        if (c.converts)
        {
            EXPECT_EQ(Picture(target), c.expected);
        }
        EXPECT_EQ(pixels, c.pixels) << "the source changed";
    }
}

TEST(ConversionEdgeCaseTest, ColourTableEntries)
{
    BuildRgbToYuvTables();
    BuildYuvToRgbTables();
    const RgbToYuvTables& rgb = *GetRgbToYuvTables();
    const YuvToRgbTables& yuv = *GetYuvToRgbTables();
    const struct
    {
        const char* name;
        int actual;
        int expected;
    } cases[] = {
        {"Y from byte 0 at 255 (81.48)", rgb.y0[255], 81},
        {"Y from byte 0 at 0 is the offset", rgb.y0[0], 16},
        {"U from byte 0 at 255 (111.99)", rgb.c439[255], 112},
        {"V from byte 0 at 0 is the offset", rgb.v0[0], 128},
        // −0.3678 × 255 = −93.79 → −94, kept modulo 256.
        {"U from byte 1 at 255 wraps", rgb.u1[255], 162},
        {"C0 at 255 (177.97 truncated)", yuv.c0[255], 177},
        {"C1 at 0 (91.34 truncated)", yuv.c1[0], 91},
        {"C3 at 0 (−227.0 truncated)", yuv.c3[0], -226},
        {"clamp below 0", static_cast<int>(yuv.clamp0[0]), 0},
        {"clamp above 255 in byte 2", static_cast<int>(yuv.clamp16[767]), 255 << 16},
        {"clamp of 128 in byte 1", static_cast<int>(yuv.clamp8[128 + 256]), 128 << 8},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

}  // namespace
