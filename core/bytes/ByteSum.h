#pragma once

#include <cstddef>
#include <cstdint>

namespace klhelper
{

// The checksum of the legacy command encryption: the sum of the bytes taken
// as unsigned 8-bit values, wrapping at 32 bits. Nothing (0) for null.
std::int32_t ByteSum(const std::uint8_t* bytes, std::size_t length);

}  // namespace klhelper
