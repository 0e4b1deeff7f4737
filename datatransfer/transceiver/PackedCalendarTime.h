#pragma once

#include <cstdint>
#include <ctime>

namespace kldatatransceiver
{

// A calendar time of the file records, 8 bytes on the wire: year (u16 little
// endian), month (1..12), day (1..31), hour, minute, second and a reserved
// zero byte. No zone is stored; the writer decides whether it is local time
// or UTC.
struct PackedCalendarTime
{
    static constexpr std::size_t kWireSize = 8;

    std::uint16_t year = 1970;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t reserved = 0;

    // The current local time.
    static PackedCalendarTime Now();
    // Seconds since 1970 converted without a zone (the file's modification
    // time of a local record).
    static PackedCalendarTime FromUnixTimeUtc(std::time_t seconds);

    void Write(std::uint8_t* out) const;
    static PackedCalendarTime Read(const std::uint8_t* in);

    bool operator==(const PackedCalendarTime& other) const;
    bool operator!=(const PackedCalendarTime& other) const { return !(*this == other); }
};

}  // namespace kldatatransceiver
