#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/video/CVideoFrame.h"

// Raw picture files of the reference tools and the pictures of our frames in
// the same layout, for the tests that compare the two.
namespace kltest
{

// The bits per pixel a caller's buffer of the format has.
inline std::uint32_t BitsPerPixel(klmultimedia::PixelFormat format)
{
    switch (format)
    {
        case klmultimedia::KLC_RGB_16:
        case klmultimedia::KLC_YUY2:
        case klmultimedia::KLC_UYVY:
            return 16;
        case klmultimedia::KLC_RGB_24:
            return 24;
        case klmultimedia::KLC_RGB_32:
            return 32;
        default:
            return 12;
    }
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Plane 0 top-down by the stride, `bytesPerPixel` bytes of each pixel out of
// `pixelStride` (3 of 4 keeps an RGB_32 picture's colour bytes).
inline std::vector<std::uint8_t> PackedRows(const klmultimedia::CVideoFrame& frame,
                                            std::uint32_t pixelStride, std::uint32_t bytesPerPixel)
{
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < frame.GetHeight(); ++y)
    {
        const std::uint8_t* row =
            frame.GetBuffer() + static_cast<std::ptrdiff_t>(y) * frame.GetStride();
        for (std::uint32_t x = 0; x < frame.GetWidth(); ++x)
        {
            out.insert(out.end(), row + x * pixelStride, row + x * pixelStride + bytesPerPixel);
        }
    }
    return out;
}

// Y, then the plane GetUPlane returns, then the other, each top-down.
inline std::vector<std::uint8_t> PlanarRows(const klmultimedia::CVideoFrame& frame)
{
    std::vector<std::uint8_t> out;
    const std::uint32_t w = frame.GetWidth();
    const std::uint32_t h = frame.GetHeight();
    for (std::uint32_t y = 0; y < h; ++y)
    {
        const std::uint8_t* row =
            frame.GetBuffer() + static_cast<std::ptrdiff_t>(y) * frame.GetStride();
        out.insert(out.end(), row, row + w);
    }
    for (const std::uint8_t* plane : {frame.GetUPlane(), frame.GetVPlane()})
    {
        for (std::uint32_t y = 0; y < h / 2; ++y)
        {
            const std::uint8_t* row = plane + static_cast<std::size_t>(y) * frame.GetChromaStride();
            out.insert(out.end(), row, row + w / 2);
        }
    }
    return out;
}

}  // namespace kltest
