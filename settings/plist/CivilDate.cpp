#include "settings/plist/CivilDate.h"

#include <boost/date_time/gregorian_calendar.hpp>
#include <boost/date_time/year_month_day.hpp>
#include <cstring>

namespace klhelper
{
namespace
{

// boost.date_time's Gregorian day arithmetic on plain 64-bit fields: its
// date class checks for the years 1400 to 9999, but the forms carry the
// years 0 to 9999 (and Feb 31 as the third of March).
using YearMonthDay = boost::date_time::year_month_day_base<std::int64_t, unsigned, unsigned>;
using Calendar = boost::date_time::gregorian_calendar_base<YearMonthDay, std::int64_t>;

// The day number of 1970-01-01 in the calendar's count (a Julian day): a
// literal, as other files' constants are made with these functions while
// the program starts.
constexpr std::int64_t kUnixEpochDay = 2440588;

}  // namespace

std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    return Calendar::day_number(YearMonthDay(year, month, day)) - kUnixEpochDay;
}

void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    const YearMonthDay date = Calendar::from_day_number(days + kUnixEpochDay);
    year = date.year;
    month = date.month;
    day = date.day;
}

bool ReadDecimalDigits(const std::string& text, std::size_t& pos, std::size_t count,
                       unsigned& value)
{
    if (pos > text.size() || text.size() - pos < count)
    {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
        {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    pos += count;
    return true;
}

bool ReadDateAndTime(const std::string& text, std::size_t& pos, const char* separators,
                     std::int64_t& seconds)
{
    // Each part: its digits and the characters one of which comes before it.
    const struct
    {
        std::size_t digits;
        const char* before;
    } parts[] = {{4, ""}, {2, "-"}, {2, "-"}, {2, separators}, {2, ":"}, {2, ":"}};
    unsigned values[6] = {};
    for (std::size_t i = 0; i < 6; ++i)
    {
        if (*parts[i].before != '\0')
        {
            if (pos >= text.size() || text[pos] == '\0' ||
                std::strchr(parts[i].before, text[pos]) == nullptr)
            {
                return false;
            }
            ++pos;
        }
        if (!ReadDecimalDigits(text, pos, parts[i].digits, values[i]))
        {
            return false;
        }
    }
    const unsigned year = values[0], month = values[1], day = values[2];
    const unsigned hour = values[3], minute = values[4], second = values[5];
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    {
        return false;
    }
    seconds = DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    return true;
}

}  // namespace klhelper
