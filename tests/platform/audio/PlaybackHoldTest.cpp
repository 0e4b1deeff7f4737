#include "platform/audio/pulse/PlaybackHold.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{

using klplatform::PlaybackHold;
using std::chrono::seconds;

// One step of a script over the hold: at `at` seconds the stream ran dry or
// the owner was fed (a step down is looked for), and what follows.
struct HoldStep
{
    int at;
    bool ranDry;
    bool changed;
    std::uint32_t buffers;
};

TEST(PlaybackHoldTest, GrowsABufferEachTimeItRanDryAndStepsDownAfterEachQuietPeriod)
{
    const std::vector<HoldStep> script = {
        {0, false, false, 1},   // one buffer to start with, never less
        {25, false, false, 1},  //
        {30, true, true, 2},    //
        {31, true, true, 3},    //
        {32, true, true, 4},    //
        {33, true, true, 5},    //
        {34, true, false, 5},   // at the most: no more, but not quiet either
        {53, false, false, 5},  // 19 s after it last ran dry
        {54, false, true, 4},   // 20 s: a buffer less
        {60, false, false, 4},  // the next step is another quiet period away
        {70, true, true, 5},    // ran dry again: the quiet period starts over
        {89, false, false, 5},  //
        {90, false, true, 4},   //
        {110, false, true, 3},  //
        {130, false, true, 2},  //
        {150, false, true, 1},  //
        {200, false, false, 1},
    };
    const PlaybackHold::Clock::time_point start{};
    PlaybackHold hold(seconds(20));
    hold.Restart(start);
    for (const HoldStep& step : script)
    {
        SCOPED_TRACE("at " + std::to_string(step.at) + " s");
        const auto now = start + seconds(step.at);
        EXPECT_EQ(step.ranDry ? hold.RanDry(now) : hold.StepDownIfQuiet(now), step.changed);
        EXPECT_EQ(hold.Buffers(), step.buffers);
    }
    // A new stream starts again at one buffer, quiet from its start.
    hold.RanDry(start + seconds(300));
    hold.Restart(start + seconds(301));
    EXPECT_EQ(hold.Buffers(), 1U);
    EXPECT_TRUE(hold.RanDry(start + seconds(302)));
    EXPECT_FALSE(hold.StepDownIfQuiet(start + seconds(321)));
    EXPECT_TRUE(hold.StepDownIfQuiet(start + seconds(322)));
}

}  // namespace
