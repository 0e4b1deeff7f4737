#include "settings/plist/CivilDate.h"

#include <cstring>

namespace klhelper
{

std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year += month <= 2 ? 1 : 0;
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
