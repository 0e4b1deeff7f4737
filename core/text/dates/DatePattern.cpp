#include "core/text/dates/DatePattern.h"

#include <cstdlib>

#include "core/text/TextConversion.h"

namespace klhelper
{
namespace
{

const wchar_t* const kMonthNames[] = {L"January",   L"February", L"March",    L"April",
                                      L"May",       L"June",     L"July",     L"August",
                                      L"September", L"October",  L"November", L"December"};
const wchar_t* const kDayNames[] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                    L"Thursday", L"Friday", L"Saturday"};

std::wstring Name(const wchar_t* fullName, std::size_t count)
{
    const std::wstring name = fullName;
    if (count == 4)
        return name;
    if (count >= 5)
        return name.substr(0, 1);
    return name.substr(0, 3);
}

std::wstring Field(wchar_t letter, std::size_t count, const DateParts& parts)
{
    const std::tm& t = parts.calendar;
    const int hour = t.tm_hour;
    switch (letter)
    {
        case L'G':
            return count == 4 ? L"Anno Domini" : L"AD";
        case L'y':
        {
            const long year = 1900L + t.tm_year;
            return count == 2 ? ZeroPadded(year % 100, 2) : ZeroPadded(year, count);
        }
        case L'M':
        case L'L':
            if (count <= 2)
                return ZeroPadded(t.tm_mon + 1, count);
            return Name(kMonthNames[t.tm_mon % 12], count);
        case L'd':
            return ZeroPadded(t.tm_mday, count);
        case L'E':
            return Name(kDayNames[t.tm_wday % 7], count);
        case L'a':
            return hour < 12 ? L"AM" : L"PM";
        case L'h':
            return ZeroPadded(hour % 12 == 0 ? 12 : hour % 12, count);
        case L'H':
            return ZeroPadded(hour, count);
        case L'K':
            return ZeroPadded(hour % 12, count);
        case L'k':
            return ZeroPadded(hour == 0 ? 24 : hour, count);
        case L'm':
            return ZeroPadded(t.tm_min, count);
        case L's':
            return ZeroPadded(t.tm_sec, count);
        case L'S':
        {
            // Fraction of the second: the first `count` digits.
            std::wstring digits = ZeroPadded(parts.milliseconds, 3);
            if (count < digits.size())
                digits.erase(count);
            else
                digits.append(count - digits.size(), L'0');
            return digits;
        }
        case L'z':
            if (count >= 4 && !parts.zoneName.empty())
                return Utf8ToWString(parts.zoneName);
            return Utf8ToWString(parts.zoneAbbreviation);
        case L'Z':
        {
            const long offset = parts.utcOffsetSeconds;
            const long minutes = std::labs(offset) / 60;
            return std::wstring(offset < 0 ? L"-" : L"+") + ZeroPadded(minutes / 60, 2) +
                   ZeroPadded(minutes % 60, 2);
        }
        default:
            return std::wstring(count, letter);
    }
}

bool IsPatternLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

}  // namespace

std::wstring FormatDatePattern(const std::wstring& pattern, const DateParts& parts)
{
    std::wstring out;
    std::size_t i = 0;
    while (i < pattern.size())
    {
        const wchar_t c = pattern[i];
        if (c == L'\'')
        {
            if (i + 1 < pattern.size() && pattern[i + 1] == L'\'')
            {
                out.push_back(L'\'');
                i += 2;
                continue;
            }
            // Quoted literal up to the closing quote ('' inside stands for ').
            ++i;
            while (i < pattern.size())
            {
                if (pattern[i] == L'\'')
                {
                    if (i + 1 < pattern.size() && pattern[i + 1] == L'\'')
                    {
                        out.push_back(L'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out.push_back(pattern[i++]);
            }
            continue;
        }
        if (!IsPatternLetter(c))
        {
            out.push_back(c);
            ++i;
            continue;
        }
        std::size_t count = 1;
        while (i + count < pattern.size() && pattern[i + count] == c)
        {
            ++count;
        }
        out += Field(c, count, parts);
        i += count;
    }
    return out;
}

}  // namespace klhelper
