#pragma once

#include <cstddef>
#include <cstdint>

namespace klshared
{

// The 40-byte information header of a device-independent bitmap, in which
// partners send bitmaps (cursor shapes): the fields at their offsets, all
// little-endian. Readers take a header of at least kSize
// bytes.
namespace BitmapInfoHeader
{

constexpr std::size_t kSize = 40;
constexpr std::size_t kSizeOffset = 0;        // 32-bit: the header's own size
constexpr std::size_t kWidthOffset = 4;       // signed 32-bit
constexpr std::size_t kHeightOffset = 8;      // signed 32-bit
constexpr std::size_t kPlanesOffset = 12;     // 16-bit
constexpr std::size_t kBitCountOffset = 14;   // 16-bit
constexpr std::size_t kImageSizeOffset = 20;  // 32-bit

inline std::uint32_t Read32(const std::uint8_t* header, std::size_t offset)
{
    return static_cast<std::uint32_t>(header[offset]) |
           static_cast<std::uint32_t>(header[offset + 1]) << 8 |
           static_cast<std::uint32_t>(header[offset + 2]) << 16 |
           static_cast<std::uint32_t>(header[offset + 3]) << 24;
}
inline void Write32(std::uint8_t* header, std::size_t offset, std::uint32_t value)
{
    for (int n = 0; n < 4; ++n)
    {
        header[offset + n] = static_cast<std::uint8_t>(value >> (8 * n));
    }
}
inline std::int32_t Width(const std::uint8_t* header)
{
    return static_cast<std::int32_t>(Read32(header, kWidthOffset));
}
inline std::int32_t Height(const std::uint8_t* header)
{
    return static_cast<std::int32_t>(Read32(header, kHeightOffset));
}
inline std::uint16_t BitCount(const std::uint8_t* header)
{
    return static_cast<std::uint16_t>(header[kBitCountOffset] | header[kBitCountOffset + 1] << 8);
}
inline void SetBitCount(std::uint8_t* header, std::uint16_t bits)
{
    header[kBitCountOffset] = static_cast<std::uint8_t>(bits);
    header[kBitCountOffset + 1] = static_cast<std::uint8_t>(bits >> 8);
}
inline void SetPlanes(std::uint8_t* header, std::uint16_t planes)
{
    header[kPlanesOffset] = static_cast<std::uint8_t>(planes);
    header[kPlanesOffset + 1] = static_cast<std::uint8_t>(planes >> 8);
}
// The bytes of one row of `width` pixels, padded to 32 bits.
inline std::uint64_t RowBytes(std::uint64_t width, std::uint32_t bitCount)
{
    return (width * bitCount + 31) / 32 * 4;
}

}  // namespace BitmapInfoHeader
}  // namespace klshared
