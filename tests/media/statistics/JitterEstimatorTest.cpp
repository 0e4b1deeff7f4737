#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "media/statistics/JitterEstimatorB.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klmultimedia::JitterEstimatorB;

constexpr double kFrameMs = 20.0;
// The per-frame factor of a one-minute half-life at 20-ms frames.
const double kMinuteDecay = std::pow(0.5, kFrameMs / 60000.0);

// Feeds an estimator a stream of frames, one per consumer tick, and keeps
// every estimate it published.
struct EstimatorFeed
{
    explicit EstimatorFeed(JitterEstimatorB& e) : estimator(e) {}

    void OnTime(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            Packet(0);
        }
    }
    // A frame `frames` late, then on-time frames until its peak is reported
    // (the detector holds a peak of height H for H − 3 samples).
    void Peak(int frames)
    {
        Packet(frames);
        OnTime(frames);
    }
    void Packet(int lateness)
    {
        estimator.AddPacket(stamp, stamp + lateness);
        ++stamp;
        estimates.push_back(estimator.GetJitter());
    }

    JitterEstimatorB& estimator;
    std::int32_t stamp = 1;
    std::vector<double> estimates;
};

// The index of the last estimate that rose above the one before.
std::size_t LastRise(const std::vector<double>& estimates)
{
    std::size_t rise = 0;
    for (std::size_t i = 1; i < estimates.size(); ++i)
    {
        if (estimates[i] > estimates[i - 1])
        {
            rise = i;
        }
    }
    return rise;
}

// The last rise lands 20 % above `candidate` frames, and from there the
// estimate decays towards the candidate by the minute's factor per frame.
void ExpectRiseThenDecayTowards(const std::vector<double>& estimates, double candidate)
{
    const std::size_t rise = LastRise(estimates);
    ASSERT_LT(rise, estimates.size());
    EXPECT_NEAR(estimates[rise], candidate * 1.2, 1e-9);
    for (std::size_t i = rise; i < estimates.size(); ++i)
    {
        const double expected =
            candidate + 0.2 * candidate * std::pow(kMinuteDecay, static_cast<double>(i - rise));
        ASSERT_NEAR(estimates[i], expected, 1e-9) << i;
    }
}

TEST(JitterEstimatorTest, ConstantsInFramesOfTwentyMilliseconds)
{
    const JitterEstimatorB estimator(kFrameMs);
    struct Case
    {
        double ms;
        int frames;
    };
    for (const auto& c : {Case{60, 3}, Case{80, 4}, Case{100, 5}, Case{300, 15}, Case{4000, 200},
                          Case{10000, 500}, Case{60000, 3000}, Case{30, 2}})
    {
        EXPECT_EQ(estimator.FramesOf(c.ms), c.frames) << c.ms;
    }
    EXPECT_EQ(estimator.GetJitter(), 5.0);  // the minimum jitter before any packet
}

// Peaks of 25, 20 and 5 frames within a minute: the drops 5, 15 and 5 all
// reach the gap of 4, so every peak is forgiven and the candidate is the
// threshold 15 plus 1 = 16 frames.
TEST(JitterEstimatorTest, IsolatedPeaksAreForgiven)
{
    JitterEstimatorB estimator(kFrameMs);
    EstimatorFeed feed(estimator);
    feed.OnTime(3);
    feed.Peak(5);
    EXPECT_NEAR(feed.estimates[LastRise(feed.estimates)], 6 * 1.2, 1e-9);  // 5 + 1 over 5
    feed.Peak(20);
    feed.Peak(25);
    feed.OnTime(200);
    // The rise came with the 20-frame peak (candidate 16 × 1.2); from there
    // on, the 25-frame peak included, the estimate only decays towards 16.
    ExpectRiseThenDecayTowards(feed.estimates, 16);
}

// Five peaks of 25, 24, 23, 22 and 21 frames: the top four 25, 24, 23, 22
// drop by 1 each, so nothing is forgiven and the candidate is 25 + 1 = 26.
// With fewer than four peaks the drop to 0 forgives them all (16).
TEST(JitterEstimatorTest, AClusterOfPeaksIsKept)
{
    JitterEstimatorB estimator(kFrameMs);
    EstimatorFeed feed(estimator);
    feed.OnTime(3);
    for (const int peak : {25, 24, 23})
    {
        feed.Peak(peak);
    }
    EXPECT_NEAR(feed.estimates[LastRise(feed.estimates)], 16 * 1.2, 1e-9);
    feed.Peak(22);
    feed.Peak(21);
    feed.OnTime(100);
    ExpectRiseThenDecayTowards(feed.estimates, 26);
}

// Peaks 4, 25, 24, 24, 23, 23: the walk over the top four takes the bin of
// 23 whole (25, 24, 24, 23, 23), so nothing is forgiven and the estimate
// decays towards 26. A walk that ran on past a limit it did not meet exactly
// would reach the 4 and the zeros below it and forgive everything (16).
TEST(JitterEstimatorTest, EqualPeaksCountAsOneBin)
{
    JitterEstimatorB estimator(kFrameMs);
    EstimatorFeed feed(estimator);
    feed.OnTime(3);
    for (const int peak : {4, 25, 24, 24, 23, 23})
    {
        feed.Peak(peak);
    }
    feed.OnTime(50);
    ExpectRiseThenDecayTowards(feed.estimates, 26);  // at the first 23
}

TEST(JitterEstimatorTest, QuietStreamsAndModes)
{
    struct Case
    {
        int mode;
        double settled;  // after one quiet packet
    };
    // Normal mode: candidate max(0 + 1, 5) = 5, no rise over the start value 5.
    // Few drops: the floor is 1000 ms = 50 frames, a rise to 60.
    for (const auto& c : {Case{0, 5.0}, Case{1, 60.0}, Case{2, 5.0}})
    {
        SCOPED_TRACE(c.mode);
        JitterEstimatorB estimator(kFrameMs);
        estimator.SetMode(c.mode);
        EstimatorFeed feed(estimator);
        feed.OnTime(1);
        EXPECT_EQ(feed.estimates.back(), 5.0);  // the first packet only sets the references
        feed.OnTime(100);
        EXPECT_NEAR(feed.estimates[1], c.settled, 1e-9);
    }
    // In few-drops mode a 25-frame peak is below the forgiveness threshold of
    // 100 frames: the candidate stays at the floor.
    JitterEstimatorB fewDrops(kFrameMs);
    fewDrops.SetMode(1);
    EstimatorFeed feed(fewDrops);
    feed.OnTime(3);
    feed.Peak(25);
    EXPECT_LE(*std::max_element(feed.estimates.begin(), feed.estimates.end()), 60.0 + 1e-9);
}

TEST(JitterEstimatorTest, PeaksAtTheLimitChangeNothingAndResetIsBrief)
{
    JitterEstimatorB estimator(kFrameMs);
    EstimatorFeed feed(estimator);
    feed.OnTime(3);
    feed.Peak(20);
    const double afterPeak = feed.estimates.back();
    EXPECT_GT(afterPeak, 16.0);
    // A 250-frame peak (5 s): the candidate 251 is above the 4-s limit.
    const std::size_t before = feed.estimates.size();
    feed.Packet(250);
    feed.OnTime(260);
    for (std::size_t i = before + 1; i < feed.estimates.size(); ++i)
    {
        ASSERT_LE(feed.estimates[i], feed.estimates[i - 1]) << i;  // no rise
    }
    estimator.Reset();
    EXPECT_EQ(estimator.GetJitter(), 5.0);
    feed.OnTime(1);  // the first packet after a reset publishes the peak estimate again
    EXPECT_GT(estimator.GetJitter(), 16.0);
}

TEST(JitterEstimatorTest, StampOrderFlagsAndReport)
{
    const kltest::LogFileCapture log(klhelper::LogLevelInfo);
    JitterEstimatorB estimator(kFrameMs);
    estimator.SetStreamInfo(true, false);
    // 1, 2, 4 latch Gapless; the step back to 3 is not examined any more.
    for (const auto& [stamp, arrival] :
         std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {4, 4}, {3, 5}})
    {
        estimator.AddPacket(stamp, arrival);
    }
    EXPECT_EQ(log.CountContaining("Jitter: ** Unordered packet detected!"), 1u);
    estimator.Report(L"JBS (a): ", L"x");
    // A peak within the re-arm bound sets both flags again.
    EstimatorFeed feed(estimator);
    feed.stamp = 4;
    feed.OnTime(2);
    feed.Peak(6);
    estimator.Report(L"[after] ", L"");

    const std::string text = log.Text();
    for (const char* line : {
             "JBS (a): Jitter estimator x (Latest stamp = 3)----------------------",
             "JBS (a):   Stream info: Lossless=1, Ordered=0",
             "JBS (a):   Stamps: Gapless=0, Increasing=1, Deltas: Histogram (#samples=3): "
             "#-1=33.3%, #1=33.3%, #2=33.3%, ",
             // Delays: 0, 0 (stamp 4 at 4), 2 (stamp 3 at 5).
             "JBS (a):   Absolute delays: Histogram (#samples=3): #0=66.7%, #2=33.3%, ",
             "JBS (a):   Relative delays: Histogram (#samples=3): #0=66.7%, #2=33.3%, ",
             "JBS (a):   Relative lossless delays: Histogram (#samples=3): #0=66.7%, #1=33.3%, ",
             "JBS (a):   Jitter mode: Peak mode",
             "JBS (a):   Delays for common jitter: Histogram (#samples=3): #0=66.7%, #2=33.3%, ",
             "JBS (a):   Delay peaks: Histogram (#samples=3): #0=3, ",
             "JBS (a):   Jitter: 5.000000",
             "[after]   Stamps: Gapless=1, Increasing=1",
             "[after]   Delay peaks: Histogram (#samples=",
         })
    {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

TEST(JitterEstimatorTest, ASenderRestartForgetsTheReferences)
{
    const kltest::LogFileCapture log(klhelper::LogLevelInfo);
    JitterEstimatorB estimator(kFrameMs);
    EstimatorFeed feed(estimator);
    feed.OnTime(5);
    estimator.OnSenderStatusChanged(false);  // nothing
    feed.OnTime(1);
    estimator.OnSenderStatusChanged(true);
    // The restart is far ahead in stamps; without new references that
    // would be a huge delay.
    estimator.AddPacket(1000, 7);
    estimator.AddPacket(1001, 8);
    estimator.Report(L"", L"");
    EXPECT_TRUE(log.Contains("  Absolute delays: Histogram (#samples=1): #0=100.0%, "))
        << log.Text();
    EXPECT_EQ(log.CountContaining("Unordered"), 0u);
}

}  // namespace
