#pragma once

#include <cstdint>

// Process-wide lookup tables of the RGB/YUV conversions, built once on the
// first choice of a routine that needs them. Building is idempotent and
// guarded, so two choices on two threads build them once.
namespace klmultimedia
{

// Entry i: the BT.601 studio-range product for byte value i, rounded (halves
// away from zero) and kept modulo 256; the three entries of one output
// sample add up modulo 256.
struct RgbToYuvTables
{
    std::uint8_t y0[256];    // Y from byte 0, with the offset 16
    std::uint8_t y1[256];    // Y from byte 1
    std::uint8_t y2[256];    // Y from byte 2
    std::uint8_t c439[256];  // U from byte 0 and V from byte 2
    std::uint8_t u1[256];    // U from byte 1
    std::uint8_t u2[256];    // U from byte 2, with the offset 128
    std::uint8_t v0[256];    // V from byte 0, with the offset 128
    std::uint8_t v1[256];    // V from byte 1
};

struct YuvToRgbTables
{
    // Entry k: (k − 128) × coefficient, truncated towards zero.
    std::int32_t c0[256];  // U into byte 0
    std::int32_t c1[256];  // U into byte 1
    std::int32_t c2[256];  // V into byte 1
    std::int32_t c3[256];  // V into byte 2
    // Indexed from −256 to 511 (use Clamp*): the index limited to 0 to 255,
    // shifted into byte 0, 1 or 2 of a pixel.
    std::uint32_t clamp0[768];
    std::uint32_t clamp8[768];
    std::uint32_t clamp16[768];
};

// Build the tables (once; logs "VideoFrame: Initialized rgb2yuv Table" or
// "… yuv2rgb Table" at the first build).
void BuildRgbToYuvTables();
void BuildYuvToRgbTables();

// The tables, or null while they are not built.
const RgbToYuvTables* GetRgbToYuvTables();
const YuvToRgbTables* GetYuvToRgbTables();

inline std::uint8_t YFromRgb(const RgbToYuvTables& t, int b0, int b1, int b2)
{
    return static_cast<std::uint8_t>(t.y0[b0] + t.y1[b1] + t.y2[b2]);
}
inline std::uint8_t UFromRgb(const RgbToYuvTables& t, int b0, int b1, int b2)
{
    return static_cast<std::uint8_t>(t.c439[b0] + t.u1[b1] + t.u2[b2]);
}
inline std::uint8_t VFromRgb(const RgbToYuvTables& t, int b0, int b1, int b2)
{
    return static_cast<std::uint8_t>(t.v0[b0] + t.v1[b1] + t.c439[b2]);
}

}  // namespace klmultimedia
