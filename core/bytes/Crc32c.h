#pragma once

#include <cstddef>
#include <cstdint>

namespace klhelper
{

// CRC-32C (Castagnoli polynomial, reflected form 0x82F63B78) without any
// inversion: `crc` is the register to start from and the result is the
// register after the bytes. With the default start of 0 this is the screen
// codec's key of cached data and JPEG headers ("abc" gives 0x562F9CCD); the
// common CRC-32C of iSCSI and ext4 is ~Crc32c(data, length, ~0u).
std::uint32_t Crc32c(const std::uint8_t* data, std::size_t length, std::uint32_t crc = 0);

}  // namespace klhelper
