#include "core/text/dates/DateTime.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <boost/date_time/posix_time/time_parsers.hpp>
#include <cwchar>
#include <cwctype>

namespace
{

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

bool Matches(const std::wstring& text, const std::wstring& shape)
{
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
    {
        if (shape[i] == L'd' ? !std::iswdigit(text[i]) : text[i] != shape[i])
            return false;
    }
    return true;
}

// Fixes the local zone for the test and restores it afterwards.
class ZoneTest : public ::testing::Test
{
protected:
    ZoneTest()
    {
        const char* old = getenv("TZ");
        m_hadZone = old != nullptr;
        m_oldZone = old ? old : "";
    }
    ~ZoneTest() override
    {
        if (m_hadZone)
            setenv("TZ", m_oldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // False when the system has no data of the zone.
    bool UseZone(const char* zone)
    {
        if (std::string(zone) != "UTC" &&
            access(("/usr/share/zoneinfo/" + std::string(zone)).c_str(), R_OK) != 0)
        {
            return false;
        }
        setenv("TZ", zone, 1);
        tzset();
        return true;
    }

    bool m_hadZone = false;
    std::string m_oldZone;
};

TEST(DateTimeTest, CurrentTimeTextShapes)
{
    EXPECT_TRUE(Matches(klhelper::GetCurrentTimeText(false), L"dddd/dd/dd dd:dd:dd.ddd"))
        << klhelper::GetCurrentTimeText(false).c_str();
    EXPECT_TRUE(Matches(klhelper::GetCurrentTimeText(true), L"dd/dd dd:dd:dd.ddd"));
}

TEST_F(ZoneTest, TimeZoneTexts)
{
    UseZone("UTC");
    EXPECT_EQ(L" (UTC)", klhelper::GetTimeZoneText(false));
    EXPECT_EQ(L"UTC (UTC)", klhelper::GetTimeZoneText(true));
    if (!UseZone("Europe/Berlin"))
    {
        GTEST_SKIP() << "no time zone data for Europe/Berlin";
    }
    const std::wstring shortText = klhelper::GetTimeZoneText(false);
    EXPECT_TRUE(shortText == L" (CET)" || shortText == L" (CEST)") << shortText.c_str();
    EXPECT_EQ(L"Europe/Berlin" + shortText, klhelper::GetTimeZoneText(true));
}

TEST(DateTimeTest, CFDateDropsTheFractionOfASecond)
{
    struct Case
    {
        const char* time;
        std::int64_t seconds;
    };
    const Case cases[] = {{"2001-01-01 00:00:00.999", 0},
                          {"2001-01-01 00:01:01.500", 61},
                          {"2000-12-31 23:59:59.500", 0},
                          {"2000-12-31 23:59:59.000", -1},
                          {"1970-01-01 00:00:00", -978307200}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(
            c.seconds,
            klhelper::CreateCFDateFromPTime(time_from_string(c.time)).secondsSinceReferenceDate)
            << c.time;
    }
}

TEST_F(ZoneTest, FormatWithPatternsInTheLocalZone)
{
    UseZone("UTC");
    const ptime time = time_from_string("2026-12-16 18:10:03.123");
    struct Case
    {
        const wchar_t* pattern;
        const wchar_t* text;
    };
    const Case cases[] = {{L"yyyy/MM/dd HH:mm:ss.SSS", L"2026/12/16 18:10:03.123"},
                          {L"MM/dd HH:mm:ss.SSS", L"12/16 18:10:03.123"},
                          {L"yy-M-d h:mm a", L"26-12-16 6:10 PM"},
                          {L"EEE, MMM d ''yy", L"Wed, Dec 16 '26"},
                          {L"EEEE MMMM 'at' HH 'o''clock'", L"Wednesday December at 18 o'clock"},
                          {L"S SS SSSS", L"1 12 1230"},
                          {L"z Z", L"UTC +0000"},
                          {L"", L""}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.text, klhelper::FormatPTime(time, std::wstring(c.pattern), true, 0, 0))
            << "pattern " << std::string(c.pattern, c.pattern + wcslen(c.pattern));
    }
    if (UseZone("Asia/Kolkata"))
    {
        EXPECT_EQ(L"23:40 +0530",
                  klhelper::FormatTimeOfPTime(time, std::wstring(L"HH:mm Z"), false));
    }
}

TEST_F(ZoneTest, StylesOfTheEnglishLocale)
{
    UseZone("UTC");
    const ptime time = time_from_string("2026-03-05 07:08:09");
    EXPECT_EQ(L"7:08:09 AM", klhelper::FormatTimeOfPTime(time, boost::none, true));
    EXPECT_EQ(L"Mar 5, 2026", klhelper::FormatDateOfPTime(time, boost::none, true));
    EXPECT_EQ(L"3/5/26, 7:08 AM", klhelper::FormatPTime(time, boost::none, true, 1, 1));
    EXPECT_EQ(L"Thursday, March 5, 2026",
              klhelper::FormatPTime(time, boost::none, true, klhelper::DateStyleFull, 0));
    EXPECT_EQ(L"", klhelper::FormatPTime(ptime(), boost::none, true, 2, 2));
}

TEST(DateTimeTest, RuntimeStartIsZeroUntilReset)
{
    EXPECT_EQ(0u, klhelper::GetRuntimeStart());
    const std::uint64_t start = klhelper::ResetRuntimeStart();
    EXPECT_EQ(start, klhelper::GetRuntimeStart());
    EXPECT_EQ(klhelper::GetMonotonicNanoseconds() / 1000000000ull, klhelper::GetTickCountSec());
}

}  // namespace
