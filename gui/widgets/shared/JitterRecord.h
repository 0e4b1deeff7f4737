#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace klgui
{

// One event of the meeting audio's timing, as the jitter recorder writes it:
// an event type, the event's number (0 where it has none) and the time
// stamp in microseconds. A plain value.
struct JitterRecord
{
    static constexpr std::size_t kSerializedSize = 13;

    std::uint8_t type = 0;
    std::uint32_t value = 0;
    std::int64_t timeStamp = 0;

    // The type's short name: 0 "Ud", 1 "Put", 2 "On", 3 "Off", 4 "PRe",
    // 5 "PMi", 6 "PDu", 7 "Mu", 100 "TFe", 101 "TRe", any other "Na".
    static const char* ShortName(std::uint8_t type);

    // Type (1 byte), value (4), time stamp (8), little-endian, into `buffer`;
    // nothing (0) when it holds fewer than 13 bytes. Answers the bytes
    // written.
    std::size_t Serialize(std::uint8_t* buffer, std::size_t size) const;
    // A line break, then right-aligned in blank-padded fields: the short name
    // in 4 characters, a tab, the value (unsigned decimal) in 10, a tab, the
    // time stamp (signed decimal) in 18, and a tab. Longer values are written
    // whole.
    std::string ToText() const;
};

}  // namespace klgui
