#include "codec/imaging/ImageFileDecoding.h"

#include <exception>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/PngFile.h"
#include "codec/jpeg/CJPEGDecompressor.h"

namespace klshared
{
namespace
{

bool StartsWith(const std::uint8_t* data, std::size_t length, const std::uint8_t* signature,
                std::size_t signatureLength)
{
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

std::shared_ptr<CBitmapBuffer> DecodeJpegFile(const std::uint8_t* data, std::size_t length)
{
    // The third, second and first channel in bytes 0 to 2: blue, green, red.
    CJPEGDecompressor decompressor(false);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!decompressor.ReadImageSize(data, length, width, height) || width == 0 || height == 0 ||
        !CBitmapBuffer::IsWithinScreenLimits(width, height, 32))
    {
        return nullptr;
    }
    try
    {
        auto bitmap = std::make_shared<CBitmapBuffer>(width, height, 32, 0, Dimensions{},
                                                      CBitmapBuffer::ColorFormat::Default);
        if (!decompressor.Read(*bitmap, bitmap->GetRect(), data, length, false))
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

}  // namespace

std::shared_ptr<CBitmapBuffer> DecodeImageFile(const std::uint8_t* data, std::size_t length)
{
    static constexpr std::uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
    static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data == nullptr)
    {
        return nullptr;
    }
    if (StartsWith(data, length, kJpegSignature, sizeof kJpegSignature))
    {
        return DecodeJpegFile(data, length);
    }
    if (StartsWith(data, length, kPngSignature, sizeof kPngSignature))
    {
        return ReadPngBitmap(data, length);
    }
    return nullptr;
}

}  // namespace klshared
