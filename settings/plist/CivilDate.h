#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace klhelper
{

// Dates of the proleptic Gregorian calendar, as the property-list forms and
// the preference imports write them. Times are UTC.

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a date, and back; for the years 0 to 60000 (the
// forms carry 0 to 9999).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day);

// Reads `count` decimal digits from `pos` on and moves `pos` behind them;
// false when the text ends before or holds another character there.
bool ReadDecimalDigits(const std::string& text, std::size_t& pos, std::size_t count,
                       unsigned& value);

// Reads "YYYY-MM-DD", one of the `separators`, and "HH:MM:SS" from `pos` on
// and moves `pos` behind them; `seconds` since 1970. False, with `pos`
// anywhere, when a part is missing or out of range (months 1 to 12, days 1
// to 31, hours to 23, minutes to 59, seconds to 60).
bool ReadDateAndTime(const std::string& text, std::size_t& pos, const char* separators,
                     std::int64_t& seconds);

}  // namespace klhelper
