#include "core/text/dates/DateTime.h"

#include <atomic>
#include <chrono>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/text/TextConversion.h"
#include "core/text/dates/DatePattern.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/user/LocalTime.h"

namespace klhelper
{
namespace
{

std::atomic<std::uint64_t> g_runtimeStart{0};

const boost::posix_time::ptime& UnixEpoch()
{
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    return epoch;
}

const boost::posix_time::ptime& ReferenceDate()
{
    static const boost::posix_time::ptime reference(boost::gregorian::date(2001, 1, 1));
    return reference;
}

// Floor division, so that times before 1970 keep a fraction in [0, 1000).
void SplitMilliseconds(std::int64_t totalMilliseconds, std::int64_t& seconds, int& milliseconds)
{
    seconds = totalMilliseconds / 1000;
    std::int64_t rest = totalMilliseconds % 1000;
    if (rest < 0)
    {
        rest += 1000;
        --seconds;
    }
    milliseconds = static_cast<int>(rest);
}

DateParts LocalParts(std::int64_t secondsSinceEpoch, int milliseconds, bool withZoneName)
{
    DateParts parts;
    parts.milliseconds = milliseconds;
    if (klplatform::BreakDownTime(secondsSinceEpoch, true, parts.calendar))
    {
        parts.utcOffsetSeconds = parts.calendar.tm_gmtoff;
        parts.zoneAbbreviation = parts.calendar.tm_zone ? parts.calendar.tm_zone : "";
    }
    if (withZoneName)
    {
        parts.zoneName = klplatform::SystemZoneIdentifier();
    }
    return parts;
}

DateParts LocalPartsOfPTime(const boost::posix_time::ptime& time)
{
    std::int64_t seconds = 0;
    int milliseconds = 0;
    const std::int64_t total = (time - UnixEpoch()).total_milliseconds();
    SplitMilliseconds(total, seconds, milliseconds);
    return LocalParts(seconds, milliseconds, true);
}

// The patterns of the English ("C") locale for the date and time styles; the
// system's own locale data is not consulted.
std::wstring DatePatternOfStyle(int style)
{
    switch (style)
    {
        case DateStyleShort:
            return L"M/d/yy";
        case DateStyleMedium:
            return L"MMM d, y";
        case DateStyleLong:
            return L"MMMM d, y";
        case DateStyleFull:
            return L"EEEE, MMMM d, y";
        default:
            return std::wstring();
    }
}

std::wstring TimePatternOfStyle(int style)
{
    switch (style)
    {
        case DateStyleShort:
            return L"h:mm a";
        case DateStyleMedium:
            return L"h:mm:ss a";
        case DateStyleLong:
            return L"h:mm:ss a z";
        case DateStyleFull:
            return L"h:mm:ss a zzzz";
        default:
            return std::wstring();
    }
}

std::wstring PatternOfStyles(int dateStyle, int timeStyle)
{
    const std::wstring date = DatePatternOfStyle(dateStyle);
    const std::wstring time = TimePatternOfStyle(timeStyle);
    if (date.empty() || time.empty())
    {
        return date + time;
    }
    return date + L", " + time;
}

}  // namespace

std::wstring GetCurrentTimeText(bool shortForm)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::int64_t seconds = 0;
    int milliseconds = 0;
    SplitMilliseconds(std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), seconds,
                      milliseconds);
    const DateParts parts = LocalParts(seconds, milliseconds, false);
    return FormatDatePattern(shortForm ? L"MM/dd HH:mm:ss.SSS" : L"yyyy/MM/dd HH:mm:ss.SSS", parts);
}

std::wstring GetTimeZoneText(bool longForm)
{
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::wstring abbreviation =
        Utf8ToWString(klplatform::LocalZoneAbbreviation(static_cast<std::int64_t>(now)));
    if (!longForm)
    {
        return L" (" + abbreviation + L")";
    }
    // The system offers no localized zone names; its zone identifier stands
    // in for them, and the abbreviation when it has no identifier.
    std::wstring name = Utf8ToWString(klplatform::SystemZoneIdentifier());
    if (name.empty())
    {
        name = abbreviation;
    }
    return name + L" (" + abbreviation + L")";
}

CFDate CreateCFDateFromPTime(const boost::posix_time::ptime& time)
{
    CFDate date;
    date.secondsSinceReferenceDate = (time - ReferenceDate()).total_microseconds() / 1000000;
    return date;
}

std::wstring FormatPTime(const boost::posix_time::ptime& time,
                         const boost::optional<std::wstring>& pattern, bool /*systemTimeZone*/,
                         int dateStyle, int timeStyle)
{
    if (time.is_special())
    {
        return std::wstring();
    }
    const std::wstring effective = pattern ? *pattern : PatternOfStyles(dateStyle, timeStyle);
    return FormatDatePattern(effective, LocalPartsOfPTime(time));
}

std::wstring FormatTimeOfPTime(const boost::posix_time::ptime& time,
                               const boost::optional<std::wstring>& pattern, bool systemTimeZone)
{
    if (pattern)
    {
        return FormatPTime(time, pattern, systemTimeZone, DateStyleNone, DateStyleNone);
    }
    return FormatPTime(time, pattern, systemTimeZone, DateStyleNone, DateStyleMedium);
}

std::wstring FormatDateOfPTime(const boost::posix_time::ptime& time,
                               const boost::optional<std::wstring>& pattern, bool systemTimeZone)
{
    if (pattern)
    {
        return FormatPTime(time, pattern, systemTimeZone, DateStyleNone, DateStyleNone);
    }
    return FormatPTime(time, pattern, systemTimeZone, DateStyleMedium, DateStyleNone);
}

std::uint64_t GetMonotonicNanoseconds()
{
    return klplatform::MonotonicNanoseconds();
}

std::uint64_t GetTickCountSec()
{
    return klplatform::MonotonicMilliseconds() / 1000;
}

std::uint64_t ResetRuntimeStart()
{
    const std::uint64_t now = GetTickCountSec();
    g_runtimeStart.store(now, std::memory_order_relaxed);
    return now;
}

std::uint64_t GetRuntimeStart()
{
    return g_runtimeStart.load(std::memory_order_relaxed);
}

std::wstring FormatIsoBasicTime(const boost::posix_time::ptime& time)
{
    if (time.is_special())
    {
        return std::wstring();
    }
    const std::string text = boost::posix_time::to_iso_string(time);
    return std::wstring(text.begin(), text.end());
}

}  // namespace klhelper
