#include "core/text/dates/TimeUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace klhelper
{
namespace
{

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

TEST(TimeUtilsTest, RoundUpToMinutes)
{
    struct Case
    {
        const char* time;
        int step;
        const char* expected;
    };
    const Case cases[] = {
        {"2024-03-05 10:00:30", 60, "2024-03-05 10:00:00"},  // seconds are dropped
        {"2024-03-05 10:15:00", 60, "2024-03-05 11:00:00"},
        {"2024-03-05 23:30:00", 60, "2024-03-06 00:00:00"},  // past midnight
        {"2024-12-31 23:59:59.999999", 60, "2025-01-01 00:00:00"},
        {"2024-03-05 10:01:00", 15, "2024-03-05 10:15:00"},
        {"2024-03-05 10:15:59", 15, "2024-03-05 10:15:00"},
        {"2024-03-05 10:46:00", 15, "2024-03-05 11:00:00"},
        {"2024-03-05 10:07:00", 1, "2024-03-05 10:07:00"},
        {"2024-03-05 10:07:00", 7, "2024-03-05 10:07:00"},
        {"2024-03-05 10:08:00", 7, "2024-03-05 10:14:00"},
        {"2024-03-05 10:59:00", 45, "2024-03-05 11:30:00"},  // 90 minutes past the hour
        {"2024-03-05 00:00:00", 60, "2024-03-05 00:00:00"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.time) + " step " + std::to_string(c.step));
        EXPECT_EQ(TimeUtils::RoundUpToMinutes(time_from_string(c.time), c.step),
                  time_from_string(c.expected));
    }

    const ptime specials[] = {ptime(boost::posix_time::not_a_date_time),
                              ptime(boost::posix_time::pos_infin),
                              ptime(boost::posix_time::neg_infin)};
    for (const ptime& special : specials)
    {
        EXPECT_EQ(TimeUtils::RoundUpToMinutes(special, 60), special);
    }
    const ptime t = time_from_string("2024-03-05 10:01:00");
    EXPECT_EQ(TimeUtils::RoundUpToMinutes(t, 0), t);
    EXPECT_EQ(TimeUtils::RoundUpToMinutes(t, -15), t);
}

// Sets the C library's time zone for one test and restores it afterwards.
class TimeUtilsTimeZoneTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_saved)
        {
            setenv("TZ", m_saved->c_str(), 1);
        }
        else
        {
            unsetenv("TZ");
        }
        tzset();
    }

    void UseTimeZone(const char* zone)
    {
        if (!m_touched)
        {
            const char* current = std::getenv("TZ");
            m_saved = current ? std::optional<std::string>(current) : std::nullopt;
            m_touched = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool m_touched = false;
    std::optional<std::string> m_saved;
};

TEST_F(TimeUtilsTimeZoneTest, Time2String)
{
    UseTimeZone("XST-2");  // two hours east of UTC, no daylight saving
    const ptime t = time_from_string("2024-03-05 14:07:09.250");
    struct Case
    {
        const char* name;
        ptime time;
        const wchar_t* format;
        bool isLocalTime;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"local kept", t, L"%d-%m-%Y %H:%M:%S", true, L"05-03-2024 14:07:09"},
        {"hours and minutes", t, L"%H:%M", true, L"14:07"},
        {"converted from UTC", t, L"%d-%m-%Y %H:%M:%S", false, L"05-03-2024 16:07:09"},
        {"converted past midnight", time_from_string("2024-03-05 23:30:00"), L"%d-%m-%Y %H:%M",
         false, L"06-03-2024 01:30"},
        {"not-a-date-time", ptime(boost::posix_time::not_a_date_time), L"%H:%M", true,
         L"not-a-date-time"},
        {"infinity", ptime(boost::posix_time::pos_infin), L"%H:%M", true, L"+infinity"},
        // Special values name no instant; converting them fails.
        {"not-a-date-time converted", ptime(boost::posix_time::not_a_date_time), L"%H:%M", false,
         L""},
        // The C library's local-time rules start at 1970.
        {"cannot convert", time_from_string("1969-12-31 23:00:00"), L"%H:%M", false, L""},
        {"before 1970 kept", time_from_string("1969-12-31 23:00:00"), L"%H:%M", true, L"23:00"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimeUtils::Time2String(c.time, c.format, c.isLocalTime), c.expected);
    }
}

}  // namespace
}  // namespace klhelper
