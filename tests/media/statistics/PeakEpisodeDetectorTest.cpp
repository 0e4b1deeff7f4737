#include "media/statistics/PeakEpisodeDetector.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace peak_episode_detector_test
{

using klmultimedia::PeakEpisodeDetector;

// Every signal of a detector as one line each, in the order they came.
class EpisodeRecorder
{
public:
    explicit EpisodeRecorder(PeakEpisodeDetector& detector)
    {
        detector.NormalSignal().connect([this](std::int32_t v)
                                        { events.push_back("normal(" + std::to_string(v) + ")"); });
        detector.PeakSignal().connect([this](std::int32_t v)
                                      { events.push_back("peak(" + std::to_string(v) + ")"); });
        detector.EpisodeEndSignal().connect(
            [this](std::int32_t maximum, std::int32_t count) {
                events.push_back("end(" + std::to_string(maximum) + ", " + std::to_string(count) +
                                 ")");
            });
    }
    std::vector<std::string> events;
};

TEST(PeakEpisodeDetectorTest, RunsAboveTheThresholdAreReportedAsEpisodes)
{
    struct Case
    {
        const char* name;
        std::int32_t threshold;
        std::vector<std::int32_t> values;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"one episode",
         10,
         {5, 12, 20, 11, 3},
         {"normal(5)", "peak(12)", "peak(20)", "peak(11)", "end(20, 3)", "normal(3)"}},
        {"a value equal to the threshold is normal",
         10,
         {10, 11, 10},
         {"normal(10)", "peak(11)", "end(11, 1)", "normal(10)"}},
        {"two episodes count apart",
         0,
         {1, -1, 4, 2, 0},
         {"peak(1)", "end(1, 1)", "normal(-1)", "peak(4)", "peak(2)", "end(4, 2)", "normal(0)"}},
        {"negative values and threshold", -5, {-4, -6}, {"peak(-4)", "end(-4, 1)", "normal(-6)"}},
        {"the first threshold is 0; an open episode reports no end",
         0,
         {0, 7},
         {"normal(0)", "peak(7)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PeakEpisodeDetector detector;
        EpisodeRecorder recorder(detector);
        if (c.threshold != 0)
        {
            detector.SetThreshold(c.threshold);
        }
        for (const std::int32_t value : c.values)
        {
            detector.AddValue(value);
        }
        EXPECT_EQ(recorder.events, c.events);
    }
}

TEST(PeakEpisodeDetectorTest, AThresholdChangedDuringAnEpisodeAppliesToTheNextValue)
{
    PeakEpisodeDetector detector;
    EpisodeRecorder recorder(detector);
    detector.SetThreshold(10);
    detector.AddValue(15);
    // 15 is no longer above, but it was taken already: the episode goes on
    // with its maximum and count.
    detector.SetThreshold(20);
    EXPECT_TRUE(detector.IsInEpisode());
    detector.AddValue(25);
    detector.AddValue(18);
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"peak(15)", "peak(25)", "end(25, 2)", "normal(18)"}));
    EXPECT_FALSE(detector.IsInEpisode());
}

}  // namespace peak_episode_detector_test
