#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace klplatform
{

// Decodes one camera picture in MJPEG (a JPEG, often without Huffman tables
// of its own: the standard ones apply) to 32BGRA rows of width × 4 bytes in
// `into`; false, whatever was written, for bytes that are no JPEG of that
// size or that end before the picture does. Any thread.
bool DecodeMjpegPicture(const std::uint8_t* data, std::size_t bytes, int width, int height,
                        std::vector<std::uint8_t>& into);

}  // namespace klplatform
