#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace klplatform
{

// Broken-down time of seconds since 1970-01-01 UTC, in the local time zone
// or in UTC; false when the system cannot convert it.
bool BreakDownTime(std::int64_t secondsSinceEpoch, bool local, std::tm& out);

// Abbreviation of the local zone at the given time (for example "CET", or
// "CEST" while daylight saving time is in effect); empty when unknown.
std::string LocalZoneAbbreviation(std::int64_t secondsSinceEpoch);

// Identifier of the system's time zone ("Europe/Berlin"): $TZ, else
// /etc/timezone, else the zoneinfo file that /etc/localtime points to;
// empty when none says.
std::string SystemZoneIdentifier();

}  // namespace klplatform
