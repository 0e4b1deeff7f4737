#include "platform/audio/pulse/CapturedSoundClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

using klplatform::CapturedSoundClock;

constexpr std::uint32_t kRate = 48000;
constexpr std::int64_t kBlockFrames = 480;  // 10 ms
constexpr std::int64_t kBlockMicroseconds = 10000;

// One fragment of a block arriving `lateMicroseconds` after its last sample
// was made, then that block read: the stamps of the blocks read.
std::vector<std::int64_t> StampsOf(const std::vector<std::int64_t>& lateMicroseconds)
{
    CapturedSoundClock clock(kRate);
    std::vector<std::int64_t> stamps;
    std::int64_t made = 1000000;
    for (const std::int64_t late : lateMicroseconds)
    {
        made += kBlockMicroseconds;
        clock.Arrived(made + late, kBlockFrames);
        stamps.push_back(clock.StampFront());
        clock.Advance(kBlockFrames);
    }
    return stamps;
}

TEST(CapturedSoundClockTest, BlocksAreStampedTheirLengthApartHoweverLateTheirFragmentsCome)
{
    struct Case
    {
        const char* name;
        std::vector<std::int64_t> late;
        // Where the first fragment came late, the stamps close up on time
        // by at most 100 us a block.
        std::int64_t leastApart;
    };
    const Case cases[] = {
        {"on time", {0, 0, 0, 0, 0}, kBlockMicroseconds},
        {"one late, then on time", {0, 30000, 0, 0, 0}, kBlockMicroseconds},
        {"late by turns", {0, 120000, 5000, 90000, 0, 200000, 0}, kBlockMicroseconds},
        {"the first late", {40000, 0, 0, 0, 0}, kBlockMicroseconds - 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::int64_t> stamps = StampsOf(c.late);
        for (std::size_t i = 1; i < stamps.size(); ++i)
        {
            EXPECT_LE(stamps[i] - stamps[i - 1], kBlockMicroseconds) << "block " << i;
            EXPECT_GE(stamps[i] - stamps[i - 1], c.leastApart) << "block " << i;
        }
    }
}

TEST(CapturedSoundClockTest, AHeldSourceStartsTheCountAgainAndAFastServerClockPullsItBack)
{
    CapturedSoundClock clock(kRate);
    clock.Arrived(1010000, kBlockFrames);
    EXPECT_EQ(clock.StampFront(), 1000000);
    clock.Advance(kBlockFrames);
    // The source sent nothing for a second (a suspended sink's monitor).
    clock.Arrived(2020000, kBlockFrames);
    EXPECT_EQ(clock.StampFront(), 2010000);
    clock.Advance(kBlockFrames);
    // The server's clock runs 1 ms a block faster than ours: each arrival
    // pulls the count back a little, and the stamps still rise.
    std::int64_t previous = 2010000;
    for (int block = 1; block <= 20; ++block)
    {
        clock.Arrived(2020000 + block * (kBlockMicroseconds - 1000), kBlockFrames);
        const std::int64_t stamp = clock.StampFront();
        EXPECT_GT(stamp, previous);
        EXPECT_GE(stamp - previous, kBlockMicroseconds - 100);
        previous = stamp;
        clock.Advance(kBlockFrames);
    }
    EXPECT_EQ(previous, 2010000 + 20 * (kBlockMicroseconds - 100));
    // Dropped frames move the front on by their time.
    clock.Advance(10 * kBlockFrames);
    clock.Arrived(previous + 11 * kBlockMicroseconds + kBlockMicroseconds, kBlockFrames);
    EXPECT_EQ(clock.StampFront(), previous + 11 * kBlockMicroseconds);
    // Reset: the next arrival sets the clock again, wherever it is.
    clock.Reset();
    clock.Arrived(15000, kBlockFrames);
    EXPECT_EQ(clock.StampFront(), 5000);
}

}  // namespace
