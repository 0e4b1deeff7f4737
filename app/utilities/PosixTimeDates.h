#pragma once

#include <chrono>
#include <optional>

#include <boost/date_time/local_time/local_time_types.hpp>
#include <boost/date_time/posix_time/ptime.hpp>

namespace klgui
{

// Conversions between dates (points of the system's wall clock) and the
// time points of boost's date-time library, and the start of the next full
// hour. Any thread.

// Microseconds of the wall clock: unlike the clock's own nanosecond points,
// they reach every year the time points can hold (1400 to 9999).
using Date = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

// The date's year, month, day, hour and minute in the Gregorian calendar of
// the current time zone (TZ); seconds are dropped. Not-a-date-time for a
// year outside 1400 to 9999.
boost::posix_time::ptime PosixTimeOfDate(Date date);
// PosixTimeOfDate of the date moved back by the zone's offset from GMT at
// that date.
boost::posix_time::ptime PosixTimeOfDateInTimeZone(Date date,
                                                   const boost::local_time::time_zone_ptr& zone);

// The date that many whole seconds after 1 January 1970 00:00 as the time
// point is after that moment (counted in 64 bits, so that points after 2038
// keep their value); no date for not-a-date-time or an infinite point.
std::optional<Date> DateFromPTime(const boost::posix_time::ptime& time);
std::optional<Date> DateWithPosixTime(const boost::posix_time::ptime& time);
// PosixTimeOfDate, or not-a-date-time for no date.
boost::posix_time::ptime PosixTimeWithDate(const std::optional<Date>& date);

// The start of the next full hour after `now`: one hour added and the
// seconds since 1970 (universal time) rounded down to a multiple of 3600.
Date DateForNextFullHour(Date now = std::chrono::time_point_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now()));

}  // namespace klgui
