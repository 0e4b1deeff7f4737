// The conversions that move bytes without colour arithmetic: none, row
// copies, RGB repacking and the views.
#include <atomic>
#include <cstring>

#include "core/logging/Logging.h"
#include "media/video/conversions/ConversionRoutines.h"
#include "media/video/conversions/FrameRows.h"
#include "media/video/conversions/VideoFrameAccess.h"

namespace klmultimedia
{

void ConvertNone(CVideoFrame& target, const CVideoFrame& source)
{
    static std::atomic<bool> logged{false};
    // One flag serves all format pairs, so after the first message a different pair stays silent
    // too. The exchange tests and sets in one step, which keeps two threads from both logging.
    if (!logged.exchange(true))
    {
        klhelper::Log(klhelper::LogFormat(L"VideoFrame: no conversion from %1% to %2%") %
                          PixelFormatName(source.GetPixelFormat()) %
                          PixelFormatName(target.GetPixelFormat()),
                      klhelper::LogLevelInfo);
    }
}

void CopyRows(CVideoFrame& target, const CVideoFrame& source)
{
    if (target.GetBuffer() == nullptr || source.GetBuffer() == nullptr)
    {
        klhelper::Log(L"VideoFrame.rgb_copy: wrong data", klhelper::LogLevelError);
        return;
    }
    // The smaller pixel size and the common width keep the copy inside both rows: 24 bits against
    // 32 at 640 pixels gives 3 * 640 = 1920 bytes.
    const std::size_t bytes =
        std::min(target.GetFormat().bitsPerPixel, source.GetFormat().bitsPerPixel) / 8;
    const std::size_t rowBytes = bytes * CommonWidth(target, source);
    const std::uint32_t rows = CommonHeight(target, source);
    for (std::uint32_t y = 0; y < rows; ++y)
    {
        // Row y is the same picture row in both frames, whichever direction each is stored in.
        // Padding after the pixels is not copied.
        std::memcpy(Row(target, y), Row(source, y), rowBytes);
    }
}

// Drops the fourth byte of each pixel and keeps the order of the other three. At a width of 642,
// 640 pixels are converted and the last two of each target row stay untouched. A missing buffer
// returns silently, where CopyRows logs an error.
void ConvertRgb32ToRgb24(CVideoFrame& target, const CVideoFrame& source)
{
    if (target.GetBuffer() == nullptr || source.GetBuffer() == nullptr)
    {
        return;
    }
    // In groups of four pixels; a remainder of the width stays as it was.
    const std::uint32_t width = CommonWidth(target, source) / 4 * 4;
    const std::uint32_t rows = CommonHeight(target, source);
    for (std::uint32_t y = 0; y < rows; ++y)
    {
        // Both pointers start anew from the row's address, as padding may follow the last pixel of
        // a row.
        const std::uint8_t* in = Row(source, y);
        std::uint8_t* out = Row(target, y);
        for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3)
        {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
}

void ExpandRgb24ToRgb32(CVideoFrame& target, const CVideoFrame& source)
{
    if (target.GetBuffer() == nullptr || source.GetBuffer() == nullptr)
    {
        return;
    }
    // The full common width, without the rounding to four pixels that ConvertRgb32ToRgb24 makes.
    const std::uint32_t width = CommonWidth(target, source);
    const std::uint32_t rows = CommonHeight(target, source);
    for (std::uint32_t y = 0; y < rows; ++y)
    {
        const std::uint8_t* in = Row(source, y);
        std::uint8_t* out = Row(target, y);
        for (std::uint32_t x = 0; x < width; ++x, in += 3, out += 4)
        {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0;
        }
    }
}

void ShowPlanes(CVideoFrame& target, const CVideoFrame& source)
{
    // False leaves the U and V pointers unexchanged, unlike in ShowPackedPixels.
    VideoFrameAccess::ShowPlanesOf(target, source, false);
}

void ShowPackedPixels(CVideoFrame& target, const CVideoFrame& source)
{
    // Packed pictures have no chroma planes; exchanging the pointers keeps
    // the two formats' roles of U and V apart should a caller set them.
    VideoFrameAccess::ShowPlanesOf(target, source, true);
}

}  // namespace klmultimedia
