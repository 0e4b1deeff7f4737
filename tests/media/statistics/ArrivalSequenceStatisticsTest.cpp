/*
 * Feeds stamps to ArrivalSequenceStatistics and checks the text it logs: the quality flags, the
 * histogram of differences between neighbouring stamps and the lines about unordered packets.
 * Stamps count only while it is active, and order is examined only after a first Report, so the
 * cases send one report before the stamps they judge. The log capture is the only way the results
 * are read.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "media/statistics/ArrivalSequenceStatistics.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klmultimedia::ArrivalSequenceStatistics;

TEST(ArrivalSequenceStatisticsTest, PeriodsAfterTheFirstReport)
{
    struct Case
    {
        const char* name;
        std::vector<int> stamps;  // after a first report
        int unorderedLines;
        const char* quality;
        const char* deltas;
    };
    // There is one delta fewer than stamps: 1, 3, 2 gives +2 and -1, so two samples with an
    // average of 0.5. A step back logs a line in both later cases, but clears Ordered only where
    // it is the first step.
    const Case cases[] = {
        {"rising by one",
         {1, 2, 3, 4},
         0,
         "Gapless=1, Ordered=1",
         "Histogram (#samples=3): avg=1.000000, #1=100.0%, "},
        {"+2 then -1",
         {1, 3, 2},
         1,
         "Gapless=0, Ordered=1",
         "Histogram (#samples=2): avg=0.500000, #-1=50.0%, #2=50.0%, "},
        {"first step back",
         {5, 4, 5},
         1,
         "Gapless=0, Ordered=0",
         "Histogram (#samples=2): avg=0.000000, #-1=50.0%, #1=50.0%, "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so the line counts below start from zero.
        const kltest::LogFileCapture log(klhelper::LogLevelVerbose);
        ArrivalSequenceStatistics statistics;
        statistics.SetActive(true);
        statistics.AddStamp(7);
        statistics.AddStamp(3);  // before the first report: not examined
        statistics.Report(L"P: ");
        EXPECT_EQ(log.CountContaining("Unordered"), 0u);
        statistics.SetActive(false);
        // Without this restart the first stamp would be compared with the 3 above, and 1, 2, 3, 4
        // would give four deltas, one of them -2, instead of three.
        statistics.SetActive(true);  // the next stamp starts a new sequence
        for (const int stamp : c.stamps)
        {
            statistics.AddStamp(stamp);
        }
        statistics.Report(L"P: ");
        EXPECT_EQ(log.CountContaining("Jitter: ** Unordered packet detected!"),
                  static_cast<std::size_t>(c.unorderedLines));
        EXPECT_TRUE(log.Contains(std::string("P:   Quality: ") + c.quality)) << log.Text();
        EXPECT_TRUE(log.Contains(std::string("P:   Stamp deltas: ") + c.deltas)) << log.Text();
    }
}

TEST(ArrivalSequenceStatisticsTest, ReportTextAndDisabledPeriods)
{
    const kltest::LogFileCapture log(klhelper::LogLevelInfo);
    ArrivalSequenceStatistics statistics;
    statistics.AddStamp(1);  // not active: nothing
    statistics.SetActive(true);
    // 251 stamps make 250 deltas of 1. Had the stamp sent while inactive counted, the step from 1
    // to 0 would add a -1.
    for (int stamp = 0; stamp <= 250; ++stamp)
    {
        statistics.AddStamp(stamp);
    }
    statistics.Report(L"JBS (n): ");
    statistics.Report(L"JBS (n): ");  // the histogram was cleared
    const auto lines = log.Lines();
    std::vector<std::string> reports;
    for (const auto& line : lines)
    {
        if (line.find("JBS (n):") != std::string::npos)
        {
            // Drops whatever the logger puts before the prefix, so whole lines can be compared.
            reports.push_back(line.substr(line.find("JBS (n):")));
        }
    }
    // The first report shows 0 for both flags although the stamps rise evenly, as nothing was
    // examined before it. The second has no stamps of its own: both flags are 1, and the average
    // of zero samples prints as 0.000000. Comparing the whole list also fixes the order and number
    // of lines.
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "JBS (n): Arrival sequence statistics: ---------------------",
                           "JBS (n):   Quality: Gapless=0, Ordered=0",
                           "JBS (n):   Stamp deltas: Histogram (#samples=250): avg=1.000000, "
                           "#1=100.0%, ",
                           "JBS (n): Arrival sequence statistics: ---------------------",
                           "JBS (n):   Quality: Gapless=1, Ordered=1",
                           "JBS (n):   Stamp deltas: Histogram (#samples=0): avg=0.000000, ",
                       }));
}

}  // namespace
