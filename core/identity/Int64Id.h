#pragma once

#include <cstdint>

namespace klhelper
{

// A 64-bit identifier kept as two 32-bit halves, the low word first: window
// numbers and similar handles passed between the core and the interface. A
// plain value type.
struct Int64Id
{
    std::uint32_t low = 0;
    std::int32_t high = 0;

    constexpr Int64Id() = default;
    constexpr Int64Id(std::uint32_t lowWord, std::int32_t highWord) : low(lowWord), high(highWord)
    {
    }

    constexpr void Clear()
    {
        low = 0;
        high = 0;
    }
    // Sign-extended.
    static constexpr Int64Id FromInt(std::int32_t value)
    {
        return Int64Id(static_cast<std::uint32_t>(value), value < 0 ? -1 : 0);
    }
    constexpr void Set(std::uint32_t lowWord, std::int32_t highWord)
    {
        low = lowWord;
        high = highWord;
    }
    constexpr std::int64_t ToInt64() const
    {
        return static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low);
    }

    // The high halves compare as signed numbers, the low halves as unsigned.
    constexpr bool operator<(const Int64Id& other) const
    {
        return high != other.high ? high < other.high : low < other.low;
    }
    constexpr bool operator==(const Int64Id& other) const
    {
        return low == other.low && high == other.high;
    }
    constexpr bool operator!=(const Int64Id& other) const { return !(*this == other); }
};

// The identifiers with every bit set and with none.
constexpr Int64Id kInt64IdInvalid{0xFFFFFFFFu, -1};
constexpr Int64Id kInt64IdZero{};

}  // namespace klhelper
