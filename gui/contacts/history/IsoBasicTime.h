#pragma once

#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

namespace klbuddytypes
{

// Reads a point in time written as an ISO basic date, "T" and a time of day
// ("20261229T101500"), as the account's login answer carries it in
// parameter 211. The reading is that of python's
// datetime.strptime(text, "%Y%m%dT%H%M%S"): the month, day, hour, minute
// and second may have one digit where that leaves the rest readable, "t"
// stands for "T", nothing may follow, and the date must exist. Years before
// 1400 are refused as well (the time type has none).
//
// Not-a-date-time when the text cannot be read; `reason` (when given) then
// says why. Any thread.
boost::posix_time::ptime ReadIsoBasicTime(const std::string& text, std::string* reason = nullptr);

}  // namespace klbuddytypes
