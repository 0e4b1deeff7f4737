#include "app/utilities/PosixTimeDates.h"

#include <gtest/gtest.h>
#include <time.h>

#include <boost/date_time/local_time/local_time.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "tests/support/ScopedEnvironment.h"

namespace klgui
{
namespace
{

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

// Dates as the universal times of their texts.
Date DateOf(const std::string& text)
{
    return *DateFromPTime(time_from_string(text));
}

// The local time zone of the process for the life of a test.
class ZoneScope
{
public:
    explicit ZoneScope(const std::string& zone) : m_zone("TZ", zone) { tzset(); }
    ~ZoneScope()
    {
        m_zone.Set(m_before);
        tzset();
    }

private:
    std::optional<std::string> m_before =
        getenv("TZ") ? std::optional<std::string>(getenv("TZ")) : std::nullopt;
    kltest::ScopedEnvironment m_zone;
};

TEST(PosixTimeDatesTest, TheNextFullHourCountsFromNineteenSeventyInUniversalTime)
{
    EXPECT_EQ(DateOf("2026-12-18 11:00:00"), DateForNextFullHour(DateOf("2026-12-18 10:20:00")));
    EXPECT_EQ(DateOf("2026-12-18 11:00:00"), DateForNextFullHour(DateOf("2026-12-18 10:00:00")));
    EXPECT_EQ(DateOf("2026-12-18 11:00:00"), DateForNextFullHour(DateOf("2026-12-18 10:59:59")));
    EXPECT_EQ(DateOf("1969-12-31 23:00:00"), DateForNextFullHour(DateOf("1969-12-31 22:30:00")));
    // In a zone with a half-hour offset the full hour falls on a half hour.
    ZoneScope zone("IST-5:30");
    EXPECT_EQ(time_from_string("2026-12-18 16:30:00"),
              PosixTimeOfDate(DateForNextFullHour(DateOf("2026-12-18 10:20:00"))));
}

TEST(PosixTimeDatesTest, TimePointsOfDatesDropTheSeconds)
{
    ZoneScope zone("UTC0");
    EXPECT_EQ(time_from_string("2026-12-18 10:20:00"),
              PosixTimeOfDate(DateOf("2026-12-18 10:20:59")));
    EXPECT_EQ(time_from_string("2026-12-18 10:20:00"),
              PosixTimeOfDate(DateOf("2026-12-18 10:20:59") + std::chrono::milliseconds(999)));
    EXPECT_EQ(time_from_string("2026-12-18 10:20:00"),
              PosixTimeWithDate(DateOf("2026-12-18 10:20:07")));
    EXPECT_TRUE(PosixTimeWithDate(std::nullopt).is_not_a_date_time());
    // Years outside 1400 to 9999 are not dates of the time points.
    EXPECT_TRUE(PosixTimeOfDate(DateOf("1400-01-01 00:00:00") - std::chrono::seconds(60))
                    .is_not_a_date_time());
    EXPECT_EQ(time_from_string("1400-01-01 00:00:00"),
              PosixTimeOfDate(DateOf("1400-01-01 00:00:30")));
    EXPECT_TRUE(PosixTimeOfDate(Date(std::chrono::seconds(253402300800))).is_not_a_date_time());

    const boost::local_time::time_zone_ptr newYork(
        new boost::local_time::posix_time_zone("EST-05EDT,M3.2.0,M11.1.0"));
    // Moved back by the zone's offset at that date: five hours in winter, four in summer.
    EXPECT_EQ(time_from_string("2026-12-18 15:20:00"),
              PosixTimeOfDateInTimeZone(DateOf("2026-12-18 10:20:00"), newYork));
    EXPECT_EQ(time_from_string("2026-07-01 14:20:00"),
              PosixTimeOfDateInTimeZone(DateOf("2026-07-01 10:20:00"), newYork));
}

TEST(PosixTimeDatesTest, DatesOfTimePointsKeepTimesAfterTwentyThirtyEight)
{
    ZoneScope zone("UTC0");
    for (const char* text : {"2040-03-01 12:34:00", "2106-02-07 06:28:00", "1901-12-13 20:45:00",
                             "1970-01-01 00:00:00"})
    {
        SCOPED_TRACE(text);
        const auto date = DateWithPosixTime(time_from_string(text));
        ASSERT_TRUE(date);
        EXPECT_EQ(time_from_string(text), PosixTimeWithDate(date));
    }
    EXPECT_EQ(std::chrono::seconds(2214212400),
              DateFromPTime(time_from_string("2040-03-01 11:00:00"))->time_since_epoch());
    // Whole seconds: the microseconds are dropped.
    EXPECT_EQ(DateOf("2040-03-01 11:00:01"),
              DateFromPTime(time_from_string("2040-03-01 11:00:01.999999")));
    EXPECT_FALSE(DateFromPTime(ptime(boost::posix_time::not_a_date_time)));
    EXPECT_FALSE(DateFromPTime(ptime(boost::posix_time::pos_infin)));
    EXPECT_FALSE(DateWithPosixTime(ptime(boost::posix_time::neg_infin)));
}

}  // namespace
}  // namespace klgui
