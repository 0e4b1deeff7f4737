#include "settings/plist/CivilDate.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Days since 1970 as python's date.toordinal() - 719163 gives them; year 0
// (a leap year, before python's range) continues the count backwards.
TEST(CivilDateTest, DaysOfKnownDatesAndBack)
{
    const struct
    {
        std::int64_t year;
        unsigned month;
        unsigned day;
        std::int64_t days;
    } cases[] = {
        {0, 1, 1, -719528},    {0, 2, 29, -719469},     {0, 3, 1, -719468},
        {1, 1, 1, -719162},    {1600, 2, 29, -135081},  {1900, 3, 1, -25508},
        {1970, 1, 1, 0},       {2000, 2, 29, 11016},    {2001, 1, 1, 11323},
        {2026, 12, 31, 20818}, {9999, 12, 31, 2932896},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                     std::to_string(c.day));
        EXPECT_EQ(klhelper::DaysFromCivil(c.year, c.month, c.day), c.days);
        std::int64_t year = -1;
        unsigned month = 0, day = 0;
        klhelper::CivilFromDays(c.days, year, month, day);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
}

TEST(CivilDateTest, DayBeyondTheMonthRunsIntoTheNext)
{
    // What a stored "2026-02-31" has always meant: the third of March.
    EXPECT_EQ(klhelper::DaysFromCivil(2026, 2, 31), klhelper::DaysFromCivil(2026, 3, 3));
    std::size_t pos = 0;
    std::int64_t seconds = 0;
    ASSERT_TRUE(klhelper::ReadDateAndTime("2026-02-31T01:02:03", pos, "T", seconds));
    EXPECT_EQ(seconds, klhelper::DaysFromCivil(2026, 3, 3) * klhelper::kSecondsPerDay + 3723);
}

}  // namespace
