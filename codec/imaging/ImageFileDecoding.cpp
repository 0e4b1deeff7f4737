/*
 * Turns the bytes of an image file into a bitmap, choosing the decoder by the leading bytes. For a
 * JPEG the size is read and checked before a bitmap is allocated, and the fitting variant uses it
 * to pick a reduced decoding scale; FitBitmap then resamples what is still too large. Failures
 * travel as an empty pointer through these steps.
 */
#include "codec/imaging/ImageFileDecoding.h"

#include <algorithm>
#include <exception>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/ImagePrimitives.h"
#include "codec/imaging/PngFile.h"
#include "codec/jpeg/CJPEGDecompressor.h"

namespace klshared
{
namespace
{

bool StartsWith(const std::uint8_t* data, std::size_t length, const std::uint8_t* signature,
                std::size_t signatureLength)
{
    // Compared first, so that data shorter than the signature is not read past its end.
    if (length < signatureLength)
    {
        return false;
    }
    for (std::size_t i = 0; i < signatureLength; ++i)
    {
        if (data[i] != signature[i])
        {
            return false;
        }
    }
    return true;
}

// The JPEG at 1/`denominator` of its size (CJPEGDecompressor::ScaledSide).
std::shared_ptr<CBitmapBuffer> DecodeJpegFile(const std::uint8_t* data, std::size_t length,
                                              std::uint32_t width, std::uint32_t height,
                                              std::uint32_t denominator)
{
    // The third, second and first channel in bytes 0 to 2: blue, green, red.
    CJPEGDecompressor decompressor(false);
    // The bitmap must have the size that the decompressor produces for the same denominator, so
    // both sides come from its own rounding and the denominator is handed on to Read.
    const std::uint32_t scaledWidth = CJPEGDecompressor::ScaledSide(width, denominator);
    const std::uint32_t scaledHeight = CJPEGDecompressor::ScaledSide(height, denominator);
    try
    {
        auto bitmap = std::make_shared<CBitmapBuffer>(
            scaledWidth, scaledHeight, 32, 0, Dimensions{}, CBitmapBuffer::ColorFormat::Default);
        // On failure the partly filled bitmap is released with its pointer and not handed out.
        if (!decompressor.Read(*bitmap, bitmap->GetRect(), data, length, false, denominator))
        {
            return nullptr;
        }
        return bitmap;
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

// The pixel size of a JPEG from its header; false for no complete header,
// an empty image and one beyond the screen limits.
bool ReadJpegSize(const std::uint8_t* data, std::size_t length, std::uint32_t& width,
                  std::uint32_t& height)
{
    CJPEGDecompressor decompressor(false);
    // The order matters: the sizes are looked at only after the header was read, and zero sides
    // are refused before the limits are asked.
    return decompressor.ReadImageSize(data, length, width, height) && width != 0 && height != 0 &&
           CBitmapBuffer::IsWithinScreenLimits(width, height, 32);
}

// The largest of the library's scale denominators (8, 4, 2) at which the
// image still covers `maxWidth` x `maxHeight` wherever it is larger: a
// shown picture is never made of fewer pixels than it is shown on.
std::uint32_t CoveringScaleDenominator(std::uint32_t width, std::uint32_t height,
                                       std::uint32_t maxWidth, std::uint32_t maxHeight)
{
    // A side already within its limit must keep its full length, so an image 300 wide shown at up
    // to 800 is not decoded smaller.
    const std::uint32_t wantedWidth = std::min(width, maxWidth);
    const std::uint32_t wantedHeight = std::min(height, maxHeight);
    // Tried from the strongest reduction down, so the first hit is the largest. For 4000 x 3000
    // within 1000 x 1000, 8 gives 500 x 375 and 4 gives 1000 x 750, both too small; 2 gives 2000 x
    // 1500 and is taken.
    for (const std::uint32_t denominator : {8u, 4u, 2u})
    {
        if (CJPEGDecompressor::ScaledSide(width, denominator) >= wantedWidth &&
            CJPEGDecompressor::ScaledSide(height, denominator) >= wantedHeight)
        {
            return denominator;
        }
    }
    return 1;
}

// `bitmap` itself when it fits `maxWidth` x `maxHeight`, else a new one of
// min(width, maxWidth) x min(height, maxHeight) resampled from it.
std::shared_ptr<CBitmapBuffer> FitBitmap(std::shared_ptr<CBitmapBuffer> bitmap,
                                         std::uint32_t maxWidth, std::uint32_t maxHeight)
{
    // An empty pointer passes through, so callers can hand in a decoding result unchecked.
    if (!bitmap || (bitmap->GetWidth() <= maxWidth && bitmap->GetHeight() <= maxHeight))
    {
        return bitmap;
    }
    // The sides are limited separately, so the proportions can change: 4000 x 1000 within 1000 x
    // 1000 becomes 1000 x 1000.
    const std::uint32_t width = std::min(bitmap->GetWidth(), maxWidth);
    const std::uint32_t height = std::min(bitmap->GetHeight(), maxHeight);
    try
    {
        auto fitted = std::make_shared<CBitmapBuffer>(width, height, 32, 0, Dimensions{},
                                                      CBitmapBuffer::ColorFormat::Default);
        imaging::ResizeLanczos3(bitmap->GetData(), bitmap->GetStride(), bitmap->GetWidth(),
                                bitmap->GetHeight(), fitted->GetData(), fitted->GetStride(), width,
                                height, 4);
        return fitted;
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

// Brace lists instead of string literals, so that sizeof gives exactly 3 and 8 without a closing
// zero.
constexpr std::uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

std::shared_ptr<CBitmapBuffer> DecodeImageFile(const std::uint8_t* data, std::size_t length)
{
    if (data == nullptr)
    {
        return nullptr;
    }
    if (StartsWith(data, length, kJpegSignature, sizeof kJpegSignature))
    {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        return ReadJpegSize(data, length, width, height)
                   ? DecodeJpegFile(data, length, width, height, 1)
                   : nullptr;
    }
    if (StartsWith(data, length, kPngSignature, sizeof kPngSignature))
    {
        return ReadPngBitmap(data, length);
    }
    return nullptr;
}

std::shared_ptr<CBitmapBuffer> DecodeImageFileToFit(const std::uint8_t* data, std::size_t length,
                                                    std::uint32_t maxWidth, std::uint32_t maxHeight)
{
    // A limit of 0 would ask FitBitmap for a bitmap with an empty side, so it is refused before
    // decoding.
    if (data == nullptr || maxWidth == 0 || maxHeight == 0)
    {
        return nullptr;
    }
    if (StartsWith(data, length, kJpegSignature, sizeof kJpegSignature))
    {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (!ReadJpegSize(data, length, width, height))
        {
            return nullptr;
        }
        const std::uint32_t denominator =
            CoveringScaleDenominator(width, height, maxWidth, maxHeight);
        return FitBitmap(DecodeJpegFile(data, length, width, height, denominator), maxWidth,
                         maxHeight);
    }
    // JPEG data has already returned above, so this decodes a PNG or gives an empty pointer for
    // other data.
    return FitBitmap(DecodeImageFile(data, length), maxWidth, maxHeight);
}

}  // namespace klshared
