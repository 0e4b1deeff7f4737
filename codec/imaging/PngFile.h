#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace klshared
{

class CBitmapBuffer;

// Writes a 32-bit bitmap (0xAARRGGBB words, alpha ignored) as an 8-bit RGB
// PNG file, replacing the file at `path`. False, with a log line, when the
// bitmap is not 32-bit or empty, or the file cannot be written (a partly
// written file is removed); `why`, when given, then says why in words a
// person reads (the system's error text and the folder). Any thread; the
// caller keeps the bitmap still.
bool WriteBitmapAsPng(const CBitmapBuffer& bitmap, const std::string& path,
                      std::string* why = nullptr);

// The most pixels a PNG file is decoded to: 4096 x 4096 (64 MiB of 32-bit
// pixels), room for a photo of a phone's camera. libpng decodes only whole
// images, and a file of a few KiB can announce 8192 x 8192 pixels (256 MiB)
// of one colour; pictures come from servers and partners.
constexpr std::uint64_t kMaxPngPixels = 4096ull * 4096ull;

// Decodes the bytes of a PNG file into a new 32-bit bitmap of 0xAARRGGBB
// words (alpha kept, not premultiplied). Empty for bytes that are no
// complete PNG image and, read from the header before anything is decoded,
// for images of more than kMaxPngPixels (logged). Any thread.
std::shared_ptr<CBitmapBuffer> ReadPngBitmap(const std::uint8_t* data, std::size_t length);

}  // namespace klshared
