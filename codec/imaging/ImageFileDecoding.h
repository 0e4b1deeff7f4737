#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace klshared
{

class CBitmapBuffer;

// Decodes the bytes of a JPEG or PNG file (told apart by their signature)
// into a new 32-bit bitmap of 0xAARRGGBB words: JPEG pixels are opaque,
// PNG ones keep their alpha. Empty for anything else, for damaged or
// incomplete files and for images beyond the screen limits of
// CBitmapBuffer. The bytes come from outside (servers, files a user
// picks): nothing is trusted. Any thread.
std::shared_ptr<CBitmapBuffer> DecodeImageFile(const std::uint8_t* data, std::size_t length);

// The same, no larger than `maxWidth` x `maxHeight` pixels, the size the
// picture is shown at: a larger image comes out at min(width, maxWidth) x
// min(height, maxHeight), a smaller one at its own size. A JPEG is decoded
// by the library at the smallest of its scales that still covers that size,
// so a large photo never exists whole; what remains larger is resampled
// (Lanczos). A PNG is decoded whole (within the PNG pixel limit of
// ReadPngBitmap) and resampled. Any thread.
std::shared_ptr<CBitmapBuffer> DecodeImageFileToFit(const std::uint8_t* data, std::size_t length,
                                                    std::uint32_t maxWidth,
                                                    std::uint32_t maxHeight);

}  // namespace klshared
