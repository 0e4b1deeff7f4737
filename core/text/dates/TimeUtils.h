#pragma once

#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace klhelper
{
namespace TimeUtils
{

// Writes `time` with a date-time facet format ("%d-%m-%Y %H:%M:%S", "%H:%M").
// A UTC time is converted to local time first unless `isLocalTime` is set;
// when that conversion fails (times before 1970, special values) the failure
// is logged and the text is empty. A special value given as local time prints
// as the date-time library spells it ("not-a-date-time", "+infinity").
std::wstring Time2String(const boost::posix_time::ptime& time, const std::wstring& format,
                         bool isLocalTime);

// Moves `time` up to the next multiple of `stepMinutes` within its hour,
// dropping seconds and fractions (10:01 with step 15 gives 10:15; 10:00:30
// with step 60 gives 10:00). Reaching minute 60 moves to the next hour, past
// midnight to the next day. Special values, and a step that is not positive,
// give `time` unchanged.
boost::posix_time::ptime RoundUpToMinutes(const boost::posix_time::ptime& time, int stepMinutes);

}  // namespace TimeUtils
}  // namespace klhelper
