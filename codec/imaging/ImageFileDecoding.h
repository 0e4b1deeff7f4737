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

}  // namespace klshared
