#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <string>

namespace klhelper
{

// Time texts for people and the monotonic clocks. Times are UTC ptimes.
// Texts use the local time zone and English names; the locale's date and
// time styles are those of the "C"/English locale (see FormatPTime).

// "yyyy/MM/dd HH:mm:ss.SSS" of now, local time ("MM/dd HH:mm:ss.SSS" with
// `shortForm`).
std::wstring GetCurrentTimeText(bool shortForm);
// Long: "<zone name> (<abbreviation>)"; short: " (<abbreviation>)".
std::wstring GetTimeZoneText(bool longForm);

// A date as the system's date type counts it: whole seconds since
// 2001-01-01 00:00:00 UTC.
struct CFDate
{
    std::int64_t secondsSinceReferenceDate = 0;
};
// The whole seconds between the reference date and the time (the fraction
// of a second is dropped).
CFDate CreateCFDateFromPTime(const boost::posix_time::ptime& time);

// Date and time styles: none 0, short 1, medium 2, long 3, full 4.
enum DateStyle : int
{
    DateStyleNone = 0,
    DateStyleShort = 1,
    DateStyleMedium = 2,
    DateStyleLong = 3,
    DateStyleFull = 4
};

// The time as text: with the pattern when one is given, else with the two
// styles. Local time; `systemTimeZone` asks for the system's zone, which is
// the local one here.
std::wstring FormatPTime(const boost::posix_time::ptime& time,
                         const boost::optional<std::wstring>& pattern, bool systemTimeZone,
                         int dateStyle, int timeStyle);
// FormatPTime with time style medium (date style none), or with the pattern.
std::wstring FormatTimeOfPTime(const boost::posix_time::ptime& time,
                               const boost::optional<std::wstring>& pattern, bool systemTimeZone);
// FormatPTime with date style medium (time style none), or with the pattern.
std::wstring FormatDateOfPTime(const boost::posix_time::ptime& time,
                               const boost::optional<std::wstring>& pattern, bool systemTimeZone);

std::uint64_t GetMonotonicNanoseconds();
std::uint64_t GetTickCountSec();
// Stores the current monotonic seconds as the run-time start and returns them.
std::uint64_t ResetRuntimeStart();
// The stored run-time start; 0 before the first ResetRuntimeStart.
std::uint64_t GetRuntimeStart();

// A UTC time in ISO 8601 basic form: YYYYMMDDTHHMMSS, with a point and the
// fraction when the time has one; empty for a time that is not a real time.
std::wstring FormatIsoBasicTime(const boost::posix_time::ptime& time);

}  // namespace klhelper
