// The account's time text (parameter 211) read as python's
// datetime.strptime(text, "%Y%m%dT%H%M%S") reads it: the same texts are
// handed to /usr/bin/python3 and both readings must agree.
#include "gui/contacts/history/IsoBasicTime.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "tests/support/ProcessRunner.h"

namespace
{

// "YYYY-MM-DD HH:MM:SS" or "error", one line per argument.
constexpr const char* kPythonReading = R"(
import datetime, sys
for text in sys.argv[1:]:
    try:
        print(datetime.datetime.strptime(text, "%Y%m%dT%H%M%S").strftime("%Y-%m-%d %H:%M:%S"))
    except ValueError:
        print("error")
)";

std::string OurReading(const std::string& text)
{
    std::string reason;
    const boost::posix_time::ptime time = klbuddytypes::ReadIsoBasicTime(text, &reason);
    if (time.is_special())
    {
        EXPECT_FALSE(reason.empty()) << text;
        return "error";
    }
    const boost::gregorian::date date = time.date();
    const boost::posix_time::time_duration clock = time.time_of_day();
    char shown[32];
    std::snprintf(shown, sizeof shown, "%04d-%02d-%02d %02d:%02d:%02d",
                  static_cast<int>(date.year()), static_cast<int>(date.month()),
                  static_cast<int>(date.day()), static_cast<int>(clock.hours()),
                  static_cast<int>(clock.minutes()), static_cast<int>(clock.seconds()));
    return shown;
}

TEST(IsoBasicTimeTest, ReadsEveryTextAsPythonsStrptimeDoes)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    const std::vector<std::string> texts = {
        "20261229T101500",  // the usual form
        "20240229T235959",  // a leap day
        "20230229T120000",  // no such day
        "20261231T000000",
        "19991231T235959",
        "14000101T000000",  // the first year the time type has
        "20261329T101500",  // month 13
        "20260001T101500",  // month 0
        "20260132T000000",  // day 32
        "20260431T000000",  // April has 30 days
        "20261229T241500",  // hour 24
        "20261229T106000",  // minute 60
        "20261229T101560",  // second 60
        "20261229T101561",  // second 61
        "20261229t101500",  // lower-case separator
        "2026129T101500",   // one-digit month, then the rest
        "202612 9T101500",  // a day with a leading blank
        "20261229T1015",    // one-digit minute and second
        "20261229T10150",
        "20261229T101500Z",  // something after the time
        "20261229T101500.5",
        "20261229 101500",  // no separator
        "20261229",
        "",
        "T",
        "2026-12-29T10:15:00",
        "abcdefghTijklmn",
        " 20261229T101500",
        "20261229T1015000",
        // Texts where a field's first alternative leaves the rest unreadable
        // and a later one must be taken.
        "2026111T101500",
        "2026110T101500",
        "202613T101500",
        "20261231T2360",
        "20261231T235",
    };
    const auto python = kltest::RunPython(kPythonReading, texts);
    ASSERT_TRUE(python.has_value());
    std::istringstream lines(*python);
    for (const std::string& text : texts)
    {
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected)) << "python said nothing of \"" << text << "\"";
        EXPECT_EQ(expected, OurReading(text)) << "\"" << text << "\"";
    }
}

TEST(IsoBasicTimeTest, AFailedReadingSaysWhy)
{
    const struct
    {
        const char* text;
        const char* reason;
    } cases[] = {
        {"2026", "time data does not match the format"},
        {"20261229T101500Z", "unconverted data remains"},
        {"20261229T101560", "second must be in 0..59"},
    };
    for (const auto& c : cases)
    {
        std::string reason;
        EXPECT_TRUE(klbuddytypes::ReadIsoBasicTime(c.text, &reason).is_not_a_date_time());
        EXPECT_EQ(c.reason, reason) << c.text;
    }
    // A long text is refused without a search.
    EXPECT_TRUE(klbuddytypes::ReadIsoBasicTime(std::string(100000, '1')).is_not_a_date_time());
}

}  // namespace
