#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "media/voip/jitter/PacketPeriodStatistics.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klmultimedia::PacketPeriodStatistics;

TEST(PacketPeriodStatisticsTest, ReportsAtTheFirstPacketThenEveryPeriod)
{
    const kltest::LogFileCapture log(klhelper::LogLevelInfo);
    PacketPeriodStatistics periods(L"Periods test", L"[o] ", 5, 2, UINT32_MAX);
    std::int64_t now = 1'000'000;
    for (std::int32_t stamp = 1; stamp <= 11; ++stamp)
    {
        periods.OnPacketAt(stamp, 0, now);
        now += 20'000;
    }
    EXPECT_EQ(log.CountContaining("[o] Periods test: Histogram (in ms)"), 3u);
    EXPECT_TRUE(log.Contains("[o] Periods test: Histogram (in ms)(#samples=0): avg=0.000000, "));
    EXPECT_EQ(log.CountContaining("[o] Periods test: Histogram (in ms)(#samples=5): avg=20.000000, "
                                  "#[20,22)=100.0%, "),
              2u);
    periods.OnPacketAt(13, 0, now);  // a gap in the stamps
    EXPECT_EQ(periods.OutOfSequence(), 1);
    // A zero period is taken as one.
    PacketPeriodStatistics everyPacket(L"Periods zero", L"", 0, 0, UINT32_MAX);
    everyPacket.OnPacketAt(1, 0, now);
    everyPacket.OnPacketAt(2, 0, now + 20'000);
    EXPECT_EQ(log.CountContaining("Periods zero: Histogram"), 2u);
}

TEST(PacketPeriodStatisticsTest, MeansFarFromTheFramePeriodAreLogged)
{
    struct Case
    {
        std::int64_t intervalUs;
        std::size_t lines;
    };
    // 21 intervals of 25 ms are 5 ms too long; 23 ms are within 4 ms.
    for (const auto& c : {Case{25'000, 1}, Case{23'000, 0}, Case{15'000, 1}, Case{20'000, 0}})
    {
        SCOPED_TRACE(c.intervalUs);
        const kltest::LogFileCapture log(klhelper::LogLevelVerbose);
        PacketPeriodStatistics periods(L"Periods mean", L"", 1000, 2, UINT32_MAX);
        std::int64_t now = 1'000'000;
        for (std::int32_t stamp = 1; stamp <= 22; ++stamp)  // 21 intervals
        {
            periods.OnPacketAt(stamp, 0, now);
            now += c.intervalUs;
        }
        EXPECT_EQ(log.CountContaining("Periods mean: Mean differs with " +
                                      std::to_string(c.intervalUs) + " us"),
                  c.lines);
        periods.OnPacketAt(23, 0, now);  // the buffer restarted: no second line yet
        EXPECT_EQ(log.CountContaining("Mean differs"), c.lines);
    }
}

TEST(PacketPeriodStatisticsTest, LatePacketsAndRestarts)
{
    const kltest::LogFileCapture log(klhelper::LogLevelInfo);
    PacketPeriodStatistics periods(L"Periods late", L"", 1000, 2, 100);
    periods.OnPacketAt(1, 0, 1'000'000);
    periods.OnPacketAt(2, 800'000, 1'020'000);  // 200 ms before the period began
    periods.OnPacketAt(3, 800'000, 1'040'000);  // once per period
    EXPECT_EQ(log.CountContaining("Periods late: Packet arrived after 200 ms"), 1u);
    periods.Restart(10);
    periods.OnPacketAt(9, 0, 1'060'000);  // ignored
    periods.OnPacketAt(11, 0, 1'080'000);
    EXPECT_EQ(periods.OutOfSequence(), 0);  // a new first packet
}

// A partner's packet time is any 64-bit value: one whose distance from the
// period start does not fit is no lateness, and overflows nothing.
TEST(PacketPeriodStatisticsTest, PacketTimesFarOutsideTheClockAreNoLateness)
{
    const kltest::LogFileCapture log(klhelper::LogLevelInfo);
    PacketPeriodStatistics periods(L"Periods far", L"", 1000, 2, 100);
    periods.OnPacketAt(1, 0, 1'000'000);
    for (const std::int64_t packetTime :
         {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
          std::numeric_limits<std::int64_t>::min() + 1})
    {
        periods.OnPacketAt(2, packetTime, 1'020'000);
    }
    EXPECT_EQ(log.CountContaining("Packet arrived after"), 0u);
}

}  // namespace
