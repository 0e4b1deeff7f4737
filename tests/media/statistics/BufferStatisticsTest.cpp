/*
 * Exercises two collectors of buffer figures. A JitterBufferBoxStatistics takes one Record call
 * per get, with the result code, the deletions, the target size and the buffered window, and is
 * then read through its getters or through the lines WriteReport puts in the log. Those lines are
 * fetched back by ReportLinesFrom from a LogFileCapture created before the report is written. A
 * PeriodicStopWatch is configured with Start and its setters, made ready with Init and fed by
 * Update; its histogram of periods is compared as text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "media/statistics/JitterBufferBoxStatistics.h"
#include "media/statistics/PeriodicStopWatch.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klmultimedia::JitterBufferBoxStatistics;
using klmultimedia::PeriodicStopWatch;

// The report lines that carry `marker`, from the marker on.
std::vector<std::string> ReportLinesFrom(const kltest::LogFileCapture& log,
                                         const std::string& marker)
{
    std::vector<std::string> lines;
    for (const auto& line : log.Lines())
    {
        // Cutting at the marker drops whatever the logger wrote ahead of it, so the expected texts
        // can be compared whole. Lines without the marker are left out, which keeps the reports of
        // several boxes in one log apart.
        const auto at = line.find(marker);
        if (at != std::string::npos)
        {
            lines.push_back(line.substr(at));
        }
    }
    return lines;
}

TEST(JitterBufferBoxStatisticsTest, TrainsAndTheirHistograms)
{
    JitterBufferBoxStatistics box;
    // Codes 1 and 4 both lengthen the gap train, and code 0 ends it. Each packet of the train
    // counts as one sample with the train's length as its value, so 1, 1, 4, 0 gives three samples
    // of 3, not samples of 1, 2 and 3.
    for (const unsigned result : {1u, 1u, 4u, 0u})
    {
        box.Record(result, 0, 2, 1);
    }
    EXPECT_EQ(box.GapPackets().GetSampleCount(), 3);
    EXPECT_EQ(box.GapPackets().GetMinimum(), 3);  // all three under the train's length
    EXPECT_EQ(box.LongestGapTrain(), 3);
    box.Record(1, 0, 2, 1);  // a new train of one
    // The train still running is already in the histogram: its sample is there before a later get
    // has ended it.
    EXPECT_EQ(box.GapPackets().GetSampleCount(), 4);
    EXPECT_EQ(box.GapPackets().GetMinimum(), 1);

    box.Record(JitterBufferBoxStatistics::IsShut, 5, 2, 0);
    EXPECT_EQ(box.DeletedPackets().GetSampleCount(), 0);  // nothing deleted while shut
    // The deletions of a shut get still count towards the longest train, though they add no
    // samples.
    EXPECT_EQ(box.LongestDeletionTrain(), 5u);
    box.Record(0, 4, 2, 3);
    EXPECT_EQ(box.DeletedPackets().GetSampleCount(), 4);
    EXPECT_EQ(box.DeletedPackets().GetMaximum(), 4);
    EXPECT_FALSE(box.IsAlwaysShut());
    box.Record(9, 0, 2, 3);  // unknown codes share the last counter
    // 4 + 1 + 1 + 1 + 1 calls: shut gets and unknown codes count as gets too.
    EXPECT_EQ(box.GetCount(), 8);
}

TEST(JitterBufferBoxStatisticsTest, ReportTexts)
{
    const kltest::LogFileCapture log(klhelper::LogLevelInfo);
    JitterBufferBoxStatistics box;
    box.WriteReport(L"JBS (none): ", true);  // no get: nothing
    struct Get
    {
        unsigned result;
        unsigned deletions;
        int target;
        int window;
    };
    // The last get is shut, the five before it are not. The quality shares are taken over those
    // five: 3 gap packets / 5 = 60 % and 4 deletions / 5 = 80 %. The interface shares are taken
    // over all six, as in 1 / 6 = 16.67 % shut. The target and window of the shut get count as
    // well: the targets 2, 2, 3, 3, 3, 2 average 2.50.
    for (const auto& get : {Get{1, 0, 2, 0}, Get{1, 0, 2, 0}, Get{4, 0, 3, 1}, Get{0, 0, 3, 2},
                            Get{0, 4, 3, 6}, Get{6, 5, 2, 0}})
    {
        box.Record(get.result, get.deletions, get.target, get.window);
    }
    box.WriteReport(L"JBS (b): ", true);
    box.WriteReport(L"JBS (s): ", false);
    EXPECT_TRUE(ReportLinesFrom(log, "JBS (none)").empty());
    EXPECT_EQ(
        ReportLinesFrom(log, "JBS (b)"),
        (std::vector<std::string>{
            "JBS (b): Jitter buffer box statistics (#gets=6): -------------------",
            "JBS (b):   Streaming quality: gap-packets=60.00%, deleted-packets=80.00%, longest "
            "gap-train=3, longest deletion-train=5",
            "JBS (b):   Interface results: is-shut=16.67%, original=33.33%, is-empty=33.33%, "
            "missing-next-available = 0.00%, missing = 0.00%, inserted=16.67%, "
            "is-rampingup=0.00%",
            "JBS (b):   Gap-packets-count by gap-train length: Histogram (#samples=3): "
            "avg=3.000000, #3=100.0%, ",
            "JBS (b):   Deleted-packets-count by deletion-train length: Histogram (#samples=4): "
            "avg=4.000000, #4=100.0%, ",
            "JBS (b):   Targetsize: (min/avg/max, stddev) = (2 / 2.50 / 3, 0.50)",
            "JBS (b):   Targetsizes: Histogram (#samples=6): avg=2.500000, #2=50.0%, #3=50.0%, ",
            "JBS (b):   Buffered-window lengths: (min/avg/max, stddev) = (0 / 1.50 / 6, 2.14)",
            "JBS (b):   Buffered-window lengths: Histogram (#samples=6): avg=1.500000, #0=50.0%, "
            "#1=16.7%, #2=16.7%, #6=16.7%, ",
        }));
    EXPECT_EQ(ReportLinesFrom(log, "JBS (s)").size(), 5u);  // no histogram lines

    const kltest::LogFileCapture shutLog(klhelper::LogLevelInfo);
    JitterBufferBoxStatistics shut;
    shut.Record(JitterBufferBoxStatistics::IsShut, 0, 2, 0);
    shut.Record(JitterBufferBoxStatistics::IsShut, 0, 2, 0);
    EXPECT_TRUE(shut.IsAlwaysShut());
    shut.WriteReport(L"JBS (shut): ", false);
    const auto lines = ReportLinesFrom(shutLog, "JBS (shut)");
    // With both gets shut, the quality shares would have 2 − 2 = 0 gets to divide by. The
    // assertion ends the test before lines[1] is read from a list that is too short.
    ASSERT_EQ(lines.size(), 4u);  // no streaming-quality line
    EXPECT_EQ(lines[1],
              "JBS (shut):   Interface results: is-shut=100.00%, original=0.00%, is-empty=0.00%, "
              "missing-next-available = 0.00%, missing = 0.00%, inserted=0.00%, "
              "is-rampingup=0.00%");
    shut.Reset();
    EXPECT_EQ(shut.GetCount(), 0);
}

struct StopWatchCase
{
    const char* name;
    // Readings per period: a sample is added at every reading whose number is a multiple of this.
    unsigned period;
    // Divides the span by its steps, so the sample is the time per reading instead of the time per
    // period.
    bool averaged;
    // Divisor of the span: 9000 µs / 1000 = 9.0 ms.
    double scale;
    std::vector<std::uint64_t> readings;
    std::wstring histogram;
};

TEST(PeriodicStopWatchTest, PeriodsOfReadings)
{
    const StopWatchCase cases[] = {
        // The first reading only sets the base: its period is undefined.
        {"period 1",
         1,
         false,
         1.0,
         {5, 7, 10},
         L"Histogram (#samples=3): #undefined=33.3%, "
         L"avg=2.500000, #[2,3)=33.3%, #[3,4)=33.3%, "},
        // Nine steps of 1000 µs averaged and in ms: 1.0 per reading.
        {"averaged ms",
         10,
         true,
         1000.0,
         {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000},
         L"Histogram (#samples=1): avg=1.000000, #[1,2)=100.0%, "},
        {"not averaged",
         10,
         false,
         1000.0,
         {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000},
         L"Histogram (#samples=1): avg=9.000000, #[9,10)=100.0%, "},
        // A reading of 0 is no base: the next reading becomes the base.
        {"zero is no base",
         1,
         false,
         1.0,
         {0, 4, 6},
         L"Histogram (#samples=3): "
         L"#undefined=66.7%, avg=2.000000, "
         L"#[2,3)=33.3%, "},
        // Periods 1, 5, 9, 13 (readings 1→2, 2→7, 7→16, 16→29): a window of
        // ceil(5 / 2) = 3 periods keeps the last three.
        {"window",
         2,
         false,
         1.0,
         {1, 2, 4, 7, 11, 16, 22, 29, 37},
         L"Histogram (#samples=3): "
         L"avg=9.000000, "
         L"#[5,6)=33.3%, "
         L"#[9,10)=33.3%, "
         L"#[13,14)=33.3%, "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PeriodicStopWatch watch;
        // The second argument is the window in readings; 500 is far more than the cases feed, so
        // nothing drops out there. The name is compared as a std::string because == on two char
        // pointers would compare addresses.
        watch.Start(c.period, c.name == std::string("window") ? 5 : 500);
        watch.SetAveraged(c.averaged);
        watch.SetScale(c.scale);
        watch.SetBinWidth(1.0);
        watch.Init();
        for (const auto reading : c.readings)
        {
            // In the window case the ninth reading, 37, begins a period that is not completed, so
            // it adds no sample.
            watch.Update(reading);
        }
        EXPECT_EQ(watch.GetHistogram().ToString(), c.histogram);
    }
}

TEST(PeriodicStopWatchTest, ResetForgetsTheBase)
{
    PeriodicStopWatch watch;
    watch.Start(1, 10);
    watch.SetBinWidth(1.0);
    watch.Init();
    watch.Update(100);
    watch.Update(200);
    // Reset drops the samples and the base but keeps the set-up: the later bin [10,11) still has
    // width 1 without another Init.
    watch.Reset();
    EXPECT_EQ(watch.GetHistogram().GetSampleCount(), 0);
    watch.Update(5000);  // a new base, not a period of 4800
    watch.Update(5010);
    EXPECT_EQ(watch.GetHistogram().ToString(),
              L"Histogram (#samples=2): #undefined=50.0%, avg=10.000000, #[10,11)=50.0%, ");
}

}  // namespace
