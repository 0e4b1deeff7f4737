/*
 * Fills the lookup tables for converting between RGB and YUV, one product per byte value, so that
 * a pixel costs lookups and additions instead of multiplications. A Build function fills its
 * global table once and then publishes the address through an atomic pointer. The matching Get
 * function returns that pointer, so Build has to come before a conversion that needs the table.
 */
#include "media/video/conversions/ColourTables.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "core/logging/Logging.h"

namespace klmultimedia
{

namespace
{

// BT.601 studio range (Y 16 to 235), with byte 0 in red's place.
constexpr double kY0 = 0.25678823529411765;
constexpr double kY1 = 0.5041294117647059;
constexpr double kY2 = 0.09790588235294118;
constexpr double kC439 = 0.4392156862745098;
constexpr double kU1 = -0.3677883136136052;
constexpr double kU2 = -0.07142737266090458;
constexpr double kV0 = -0.1482229008985084;
constexpr double kV1 = -0.29099278537600143;

constexpr double kC0 = 419.0 / 299.0;
constexpr double kC1 = -299.0 / 419.0;
constexpr double kC2 = -114.0 / 331.0;
constexpr double kC3 = 587.0 / 331.0;

RgbToYuvTables g_rgbToYuv;
YuvToRgbTables g_yuvToRgb;
std::atomic<const RgbToYuvTables*> g_rgbToYuvReady{nullptr};
std::atomic<const YuvToRgbTables*> g_yuvToRgbReady{nullptr};

// Example: kU1 at 255 gives -93.79, rounded to -94 and stored as 162. The wrap cancels out in the
// sum: for white, U is 112 + 162 + 110 = 384, which is 128 modulo 256.
std::uint8_t Product(double coefficient, int i, double offset)
{
    // std::lround rounds halves away from zero; the cast keeps it modulo 256.
    return static_cast<std::uint8_t>(std::lround(coefficient * i + offset));
}

void FillRgbToYuv()
{
    for (int i = 0; i < 256; ++i)
    {
        g_rgbToYuv.y0[i] = Product(kY0, i, 16);
        g_rgbToYuv.y1[i] = Product(kY1, i, 0);
        g_rgbToYuv.y2[i] = Product(kY2, i, 0);
        g_rgbToYuv.c439[i] = Product(kC439, i, 0);
        g_rgbToYuv.u1[i] = Product(kU1, i, 0);
        g_rgbToYuv.u2[i] = Product(kU2, i, 128);
        g_rgbToYuv.v0[i] = Product(kV0, i, 128);
        g_rgbToYuv.v1[i] = Product(kV1, i, 0);
    }
    // Published last and with release order: a thread whose acquire load sees the pointer also
    // sees the filled entries.
    g_rgbToYuvReady.store(&g_rgbToYuv, std::memory_order_release);
    klhelper::Log(L"VideoFrame: Initialized rgb2yuv Table", klhelper::LogLevelInfo);
}

void FillYuvToRgb()
{
    for (int k = 0; k < 256; ++k)
    {
        // The cast drops the fraction: k = 255 gives 127 * 419 / 299 = 177.97, stored as 177, and
        // k = 0 gives -179.
        g_yuvToRgb.c0[k] = static_cast<std::int32_t>((k - 128) * kC0);
        g_yuvToRgb.c1[k] = static_cast<std::int32_t>((k - 128) * kC1);
        g_yuvToRgb.c2[k] = static_cast<std::int32_t>((k - 128) * kC2);
        g_yuvToRgb.c3[k] = static_cast<std::int32_t>((k - 128) * kC3);
    }
    // Wide enough for a byte plus a chroma term: the c3 entries run from -226 to 225, so such a
    // sum lies between -226 and 480. The 256 added below moves index -256 to entry 0.
    for (int index = -256; index < 512; ++index)
    {
        const std::uint32_t value = index < 0     ? 0u
                                    : index > 255 ? 255u
                                                  : static_cast<std::uint32_t>(index);
        g_yuvToRgb.clamp0[index + 256] = value;
        g_yuvToRgb.clamp8[index + 256] = value << 8;
        g_yuvToRgb.clamp16[index + 256] = value << 16;
    }
    g_yuvToRgbReady.store(&g_yuvToRgb, std::memory_order_release);
    klhelper::Log(L"VideoFrame: Initialized yuv2rgb Table", klhelper::LogLevelInfo);
}

}  // namespace

void BuildRgbToYuvTables()
{
    static std::once_flag once;
    std::call_once(once, FillRgbToYuv);
}

void BuildYuvToRgbTables()
{
    static std::once_flag once;
    std::call_once(once, FillYuvToRgb);
}

const RgbToYuvTables* GetRgbToYuvTables()
{
    return g_rgbToYuvReady.load(std::memory_order_acquire);
}

const YuvToRgbTables* GetYuvToRgbTables()
{
    return g_yuvToRgbReady.load(std::memory_order_acquire);
}

}  // namespace klmultimedia
