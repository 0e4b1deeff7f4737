#pragma once

#include <ctime>
#include <string>

namespace klhelper
{

// The parts of one moment that a date pattern can show.
struct DateParts
{
    std::tm calendar{};            // broken-down time in the zone of the text
    int milliseconds = 0;          // 0 to 999
    std::string zoneAbbreviation;  // "CET"
    std::string zoneName;          // long zone name ("Europe/Berlin")
    long utcOffsetSeconds = 0;
};

// Formats the parts with a date pattern of the Unicode conventions that the
// system's date formatters use ("yyyy/MM/dd HH:mm:ss.SSS"): pattern letters
// G y M L d E a h H K k m s S z Z, text in single quotes taken literally, ''
// for a quote; other characters are copied. Names are the English ones.
std::wstring FormatDatePattern(const std::wstring& pattern, const DateParts& parts);

}  // namespace klhelper
