#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// The signed 64-bit identity of a participant in a session or meeting, kept
// as a signed high word and an unsigned low word. Identifiers a session makes
// for itself hold this machine's IPv4 address in the high word and a number
// of the session side in the low word. 0 is the invalid identifier.
class ParticipantIdentifier
{
public:
    constexpr ParticipantIdentifier() = default;
    constexpr explicit ParticipantIdentifier(std::int64_t value)
        : m_low(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value))),
          m_high(static_cast<std::int32_t>(static_cast<std::uint64_t>(value) >> 32))
    {
    }
    constexpr ParticipantIdentifier(std::int32_t high, std::uint32_t low) : m_low(low), m_high(high)
    {
    }

    constexpr std::int64_t ToInt64() const
    {
        return static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(m_high)) << 32) | m_low);
    }
    constexpr std::int32_t GetHigh() const { return m_high; }
    constexpr std::uint32_t GetLow() const { return m_low; }

    constexpr bool operator<(const ParticipantIdentifier& other) const
    {
        return m_high != other.m_high ? m_high < other.m_high : m_low < other.m_low;
    }
    constexpr bool operator==(const ParticipantIdentifier& other) const
    {
        return m_high == other.m_high && m_low == other.m_low;
    }
    constexpr bool operator!=(const ParticipantIdentifier& other) const
    {
        return !(*this == other);
    }

private:
    std::uint32_t m_low = 0;
    std::int32_t m_high = 0;
};

inline constexpr ParticipantIdentifier InvalidParticipantIdentifier{};

// 8 bytes: the value little-endian, low word first.
ByteArrayTuple SerializeParticipantIdentifier(const ParticipantIdentifier& identifier);
// The identifier from exactly 8 bytes; the invalid identifier for any other
// length. Never throws.
ParticipantIdentifier DeserializeParticipantIdentifier(const ByteArrayTuple& tuple);

// "[high,low]" in decimal, for log lines.
std::wostream& operator<<(std::wostream& stream, const ParticipantIdentifier& identifier);

}  // namespace klhelper
