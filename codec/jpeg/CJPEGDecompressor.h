#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/errors/CJpegException.h"
#include "core/system/CRect.h"

namespace klshared
{

class CBitmapBuffer;

// Decodes JPEG images into a rectangle of a bitmap: whole images (screen
// encoding 5) and progressive tiles that arrive in pieces, each piece shown
// as soon as its scans are complete (JPEG tiles).
//
// The colour order flag says how the three JPEG channels map to the bytes of
// a 32-bit pixel: false puts the third, second and first channel in bytes 0,
// 1 and 2, true the first, second and third. Alpha is always 255.
//
// Images larger than the rectangle and rectangles outside the bitmap are
// refused. One thread at a time; the library runs inside the calls.
class CJPEGDecompressor
{
public:
    explicit CJPEGDecompressor(bool colourOrderFlag);
    ~CJPEGDecompressor();
    CJPEGDecompressor(const CJPEGDecompressor&) = delete;
    CJPEGDecompressor& operator=(const CJPEGDecompressor&) = delete;

    // One whole image at the top-left corner of `rect` (right and bottom
    // excluded), at 32, 16 (5-6-5 with `layout565`, else 1-5-5-5) or 4 bits
    // per pixel (grey, two pixels a byte). With a scale denominator of 2, 4
    // or 8 the library decodes straight to that fraction of the image's size
    // (ScaledSide), never holding the whole: a large picture shown small
    // costs only its shown size. False (logged) on any failure.
    bool Read(CBitmapBuffer& bitmap, const CRect& rect, const std::uint8_t* data,
              std::size_t length, bool layout565, std::uint32_t scaleDenominator = 1);
    // The pixel size of a whole image from its header, without decoding it.
    // False for data that holds no complete JPEG header.
    bool ReadImageSize(const std::uint8_t* data, std::size_t length, std::uint32_t& width,
                       std::uint32_t& height);

    // Whether Read takes `denominator`: 1, 2, 4 or 8.
    static bool IsScaleDenominator(std::uint32_t denominator);
    // A side of `side` pixels decoded at 1/`denominator`.
    static std::uint32_t ScaledSide(std::uint32_t side, std::uint32_t denominator);

    // Starts a progressive image of the header's size at the top-left corner
    // of `rect`, dropping any image in progress, and reads the header up to
    // where the library waits for more. Throws CJpegException.
    void BeginProgressive(const std::uint8_t* header, std::size_t length, const CRect& rect,
                          std::uint32_t bitsPerPixel);
    // Feeds the next piece of the stream and draws the latest complete scan.
    // Nothing happens unless an image is in progress. Throws CJpegException.
    void ReadMore(CBitmapBuffer& bitmap, const std::uint8_t* data, std::size_t length);

    // Whether an image is waiting for more of its stream.
    bool InProgress() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace klshared
