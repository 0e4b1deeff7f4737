#include "app/utilities/PosixTimeDates.h"

#include <time.h>

#include <boost/date_time/local_time/local_time.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

namespace klgui
{
namespace
{

using Seconds = std::chrono::seconds;

constexpr int kFirstYear = 1400;
constexpr int kLastYear = 9999;
constexpr std::int64_t kSecondsPerHour = 3600;

const boost::posix_time::ptime& Epoch()
{
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    return epoch;
}

std::int64_t FloorSeconds(Date date)
{
    return std::chrono::floor<Seconds>(date.time_since_epoch()).count();
}

}  // namespace

boost::posix_time::ptime PosixTimeOfDate(Date date)
{
    const auto seconds = static_cast<time_t>(FloorSeconds(date));
    struct tm local = {};
    if (localtime_r(&seconds, &local) == nullptr)
    {
        return boost::posix_time::not_a_date_time;
    }
    const int year = local.tm_year + 1900;
    if (year < kFirstYear || year > kLastYear)
    {
        return boost::posix_time::not_a_date_time;
    }
    const boost::gregorian::date day(static_cast<unsigned short>(year),
                                     static_cast<unsigned short>(local.tm_mon + 1),
                                     static_cast<unsigned short>(local.tm_mday));
    return boost::posix_time::ptime(
        day, boost::posix_time::hours(local.tm_hour) + boost::posix_time::minutes(local.tm_min));
}

boost::posix_time::ptime PosixTimeOfDateInTimeZone(Date date,
                                                   const boost::local_time::time_zone_ptr& zone)
{
    if (!zone)
    {
        return PosixTimeOfDate(date);
    }
    const boost::posix_time::ptime utc = Epoch() + boost::posix_time::seconds(FloorSeconds(date));
    const boost::local_time::local_date_time local(utc, zone);
    boost::posix_time::time_duration offset = zone->base_utc_offset();
    if (local.is_dst())
    {
        offset += zone->dst_offset();
    }
    return PosixTimeOfDate(date - Seconds(offset.total_seconds()));
}

std::optional<Date> DateFromPTime(const boost::posix_time::ptime& time)
{
    if (time.is_special())
    {
        return std::nullopt;
    }
    const std::int64_t seconds = (time - Epoch()).total_microseconds() / 1000000;
    return Date(Seconds(seconds));
}

std::optional<Date> DateWithPosixTime(const boost::posix_time::ptime& time)
{
    return DateFromPTime(time);
}

boost::posix_time::ptime PosixTimeWithDate(const std::optional<Date>& date)
{
    return date ? PosixTimeOfDate(*date)
                : boost::posix_time::ptime(boost::posix_time::not_a_date_time);
}

Date DateForNextFullHour(Date now)
{
    const std::int64_t later = FloorSeconds(now) + kSecondsPerHour;
    const std::int64_t remainder = ((later % kSecondsPerHour) + kSecondsPerHour) % kSecondsPerHour;
    return Date(Seconds(later - remainder));
}

}  // namespace klgui
