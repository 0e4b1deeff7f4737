#pragma once

#include <cstdint>
#include <optional>

namespace klasiolib
{

// A UDP packet number: 32 bits, or unset (no number). Unset goes on the wire
// as 0, so 0 is never given to a numbered datagram.
using UdpPacketNumber = std::optional<std::uint32_t>;

// Serial-number order: a is after b when they differ and (a - b) mod 2^32 is
// at most 0x7FFFFFFE, so numbering may wrap around.
inline bool IsPacketNumberAfter(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t distance = a - b;
    return distance != 0 && distance <= 0x7FFFFFFEu;
}

inline std::uint32_t PacketNumberOnWire(const UdpPacketNumber& number)
{
    return number ? *number : 0;
}

}  // namespace klasiolib
