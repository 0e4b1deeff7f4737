#pragma once

#include <cstdint>

namespace klhelper
{

// The signed 64-bit identity of a participant in a session or meeting; 0 is
// the invalid identifier.
class ParticipantIdentifier
{
public:
    ParticipantIdentifier() = default;
    explicit ParticipantIdentifier(std::int64_t value) : m_value(value) {}

    std::int64_t ToInt64() const { return m_value; }

    bool operator==(const ParticipantIdentifier& other) const { return m_value == other.m_value; }
    bool operator!=(const ParticipantIdentifier& other) const { return m_value != other.m_value; }

private:
    std::int64_t m_value = 0;
};

}  // namespace klhelper
