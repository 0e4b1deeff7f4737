#pragma once

#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

namespace klgui
{

// Reads a meeting's start or end time as the master writes it: ISO 8601
// basic form, the date's digits, "T", the time's digits with an optional
// fraction ("20261230T095830"). Throws a std::exception (the date library's
// range error for a date that does not exist, such as month 13) for a text
// that is not such a time; the caller logs it as a bad date. Any thread.
boost::posix_time::ptime ReadMeetingTime(const std::string& utf8);

}  // namespace klgui
