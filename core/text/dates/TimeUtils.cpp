#include "core/text/dates/TimeUtils.h"

#include <cmath>
#include <iostream>
#include <locale>
#include <sstream>

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/logging/Logging.h"

namespace klhelper
{
namespace TimeUtils
{

std::wstring Time2String(const boost::posix_time::ptime& time, const std::wstring& format,
                         bool isLocalTime)
{
    std::wostringstream stream;
    // The locale owns the facet.
    stream.imbue(
        std::locale(std::wcout.getloc(), new boost::posix_time::wtime_facet(format.c_str())));
    if (isLocalTime)
    {
        stream << time;
        return stream.str();
    }
    try
    {
        stream << boost::date_time::c_local_adjustor<boost::posix_time::ptime>::utc_to_local(time);
    }
    catch (const std::exception& exception)
    {
        LogException(L"TimeUtils::Time2String: cannot convert time", exception);
    }
    return stream.str();
}

boost::posix_time::ptime RoundUpToMinutes(const boost::posix_time::ptime& time, int stepMinutes)
{
    if (time.is_special() || stepMinutes <= 0)
    {
        return time;
    }
    const std::int64_t microsecondsOfDay = time.time_of_day().total_microseconds();
    const std::int64_t minuteOfHour = (microsecondsOfDay / 60'000'000) % 60;
    const std::int64_t hourOfDay = microsecondsOfDay / 3'600'000'000LL;
    const int roundedMinute =
        stepMinutes * static_cast<int>(std::ceil(static_cast<double>(minuteOfHour) / stepMinutes));
    return boost::posix_time::ptime(time.date()) +
           boost::posix_time::hours(static_cast<long>(hourOfDay)) +
           boost::posix_time::minutes(roundedMinute);
}

}  // namespace TimeUtils
}  // namespace klhelper
