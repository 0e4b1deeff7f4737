#pragma once

#include <cstdint>

namespace klmultimedia
{

// How far stamp a lies after stamp b in serial-number order (RFC 1982 over
// 32 bits): negative when a lies before b. A partner's frame numbers wrap,
// and a sender that restarts begins anew anywhere, so stamps are never
// compared as plain integers. The one undefined distance, 2^31, comes out
// as the most negative value, which every caller takes for a far jump.
inline std::int64_t StampDistance(std::int32_t a, std::int32_t b)
{
    const std::uint32_t difference = static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b);
    return difference < 0x80000000u ? static_cast<std::int64_t>(difference)
                                    : static_cast<std::int64_t>(difference) - 0x100000000LL;
}

}  // namespace klmultimedia
