#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/statistics/FrameRateCount.h"

namespace
{

using klmultimedia::FrameRateCount;

struct FrameRateCase
{
    const char* name;
    std::vector<std::int64_t> times;  // microseconds, in the order added
    std::wstring expected;
};

TEST(FrameRateCountTest, CountsSpanAndRateOverTheFramesFlowed)
{
    std::vector<std::int64_t> steady;
    for (int i = 0; i < 15; ++i)
    {
        // 15 frames at 15 frames/s, long after the clock's zero.
        steady.push_back(5'000'000 + i * 1'000'000 / 15);
    }
    const FrameRateCase cases[] = {
        {"no frame", {}, L"encoded frames=0 in 0 ms, encoded frames/s=0.0"},
        {"one frame has no span", {7'000'000}, L"encoded frames=1 in 0 ms, encoded frames/s=0.0"},
        {"two at once have no rate", {100, 100}, L"encoded frames=2 in 0 ms, encoded frames/s=0.0"},
        // n frames are n - 1 gaps: 15 frames 1/15 s apart are 15 frames/s.
        {"steady", steady, L"encoded frames=15 in 933 ms, encoded frames/s=15.0"},
        // The idle time before the first frame does not count.
        {"late start",
         {60'000'000, 60'500'000, 61'000'000},
         L"encoded frames=3 in 1000 ms, encoded frames/s=2.0"},
        // 2 / 1.5 s = 1.33…, 2 / 0.3 s = 6.66…: tenths rounded.
        {"rounds down",
         {0, 750'000, 1'500'000},
         L"encoded frames=3 in 1500 ms, encoded frames/s=1.3"},
        {"rounds up", {0, 150'000, 300'000}, L"encoded frames=3 in 300 ms, encoded frames/s=6.7"},
        // A stamp behind the latest (threads adding out of order) counts as
        // a frame but does not shrink the span.
        {"out of order",
         {0, 1'000'000, 400'000},
         L"encoded frames=3 in 1000 ms, encoded frames/s=2.0"},
        {"negative clock",
         {-2'000'000, -1'000'000},
         L"encoded frames=2 in 1000 ms, encoded frames/s=1.0"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        FrameRateCount count;
        for (const auto time : test.times)
        {
            count.Add(time);
        }
        EXPECT_EQ(count.Describe(L"encoded"), test.expected);
        EXPECT_EQ(count.Frames(), test.times.size());
    }
}

TEST(FrameRateCountTest, DescribesWithTheGivenWordAndExactRate)
{
    FrameRateCount count;
    count.Add(0);
    count.Add(30'000);
    count.Add(90'000);
    EXPECT_EQ(count.SpanMicroseconds(), 90'000);
    EXPECT_DOUBLE_EQ(count.FramesPerSecond(), 2 / 0.09);
    EXPECT_EQ(count.Describe(L"decoded"), L"decoded frames=3 in 90 ms, decoded frames/s=22.2");
}

}  // namespace
