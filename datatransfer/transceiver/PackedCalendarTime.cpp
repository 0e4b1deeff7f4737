#include "datatransfer/transceiver/PackedCalendarTime.h"

namespace kldatatransceiver
{
namespace
{
PackedCalendarTime FromTm(const std::tm& parts)
{
    PackedCalendarTime time;
    time.year = static_cast<std::uint16_t>(parts.tm_year + 1900);
    time.month = static_cast<std::uint8_t>(parts.tm_mon + 1);
    time.day = static_cast<std::uint8_t>(parts.tm_mday);
    time.hour = static_cast<std::uint8_t>(parts.tm_hour);
    time.minute = static_cast<std::uint8_t>(parts.tm_min);
    time.second = static_cast<std::uint8_t>(parts.tm_sec);
    return time;
}
}  // namespace

PackedCalendarTime PackedCalendarTime::Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return FromTm(parts);
}

PackedCalendarTime PackedCalendarTime::FromUnixTimeUtc(std::time_t seconds)
{
    std::tm parts{};
    if (gmtime_r(&seconds, &parts) == nullptr)
    {
        return PackedCalendarTime();
    }
    return FromTm(parts);
}

void PackedCalendarTime::Write(std::uint8_t* out) const
{
    out[0] = static_cast<std::uint8_t>(year & 0xFF);
    out[1] = static_cast<std::uint8_t>(year >> 8);
    out[2] = month;
    out[3] = day;
    out[4] = hour;
    out[5] = minute;
    out[6] = second;
    out[7] = reserved;
}

PackedCalendarTime PackedCalendarTime::Read(const std::uint8_t* in)
{
    PackedCalendarTime time;
    time.year = static_cast<std::uint16_t>(in[0] | (in[1] << 8));
    time.month = in[2];
    time.day = in[3];
    time.hour = in[4];
    time.minute = in[5];
    time.second = in[6];
    time.reserved = in[7];
    return time;
}

bool PackedCalendarTime::operator==(const PackedCalendarTime& other) const
{
    return year == other.year && month == other.month && day == other.day && hour == other.hour &&
           minute == other.minute && second == other.second && reserved == other.reserved;
}

}  // namespace kldatatransceiver
