#pragma once

#include <cstddef>
#include <cstdint>

namespace klhelper
{

// The one-bit rotation of transport payloads on the wire. The buffer is one
// bit string, byte 0 first and the most significant bit of each byte first.

// Rotates right by one bit in place: every bit moves one place toward the
// end and the last bit becomes the first. Nothing for length 0 or null.
void BitScramble(std::uint8_t* data, std::size_t length);
// The inverse: rotates left by one bit in place. A null buffer with a
// non-zero length is logged at level 400 and left alone.
void BitDescramble(std::uint8_t* data, std::size_t length);

// The same rotations written to `destination` (which is `source` or does not
// overlap it), so that a copy that is made anyway rotates on the way: each
// byte is touched once. `destination` holds `length` bytes.
void BitScrambleCopy(std::uint8_t* destination, const std::uint8_t* source, std::size_t length);
void BitDescrambleCopy(std::uint8_t* destination, const std::uint8_t* source, std::size_t length);

}  // namespace klhelper
