#include "media/voip/ThresholdSelectorHist.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "settings/classes/UserSettings.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klmultimedia::EnergyHistogram;
using klmultimedia::ThresholdSelectorHist;

float FeedSelector(ThresholdSelectorHist& selector, float energy, int count, bool markFirst = false)
{
    float threshold = selector.GetThreshold();
    for (int i = 0; i < count; ++i)
        threshold = selector.AddSample(energy, markFirst && i == 0);
    return threshold;
}

TEST(ThresholdSelectorTest, EnergyBins)
{
    struct Case
    {
        float energy;
        std::size_t bin;
    };
    const Case cases[] = {{-5.0f, 0},    {0.0f, 0},     {0.6f, 0},   {0.625f, 1}, {60.0f, 96},
                          {124.9f, 199}, {125.0f, 199}, {1e9f, 199}, {-1e9f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(EnergyHistogram::BinOf(c.energy), c.bin) << c.energy;
}

TEST(ThresholdSelectorTest, WindowDropsTheOldestSample)
{
    EnergyHistogram histogram;
    histogram.Add(10.0f);  // bin 16
    for (std::size_t i = 1; i < EnergyHistogram::kWindowLength; ++i)
        histogram.Add(60.0f);
    EXPECT_EQ(histogram.GetCount(16), 1u);
    histogram.Add(60.0f);
    EXPECT_EQ(histogram.GetCount(16), 0u);
    EXPECT_EQ(histogram.GetSampleCount(), EnergyHistogram::kWindowLength);
    EXPECT_EQ(histogram.GetBinSum(), 96u * EnergyHistogram::kWindowLength);
}

// One evaluation (the 6401st sample) over two classes: the threshold moves a
// third of the way down to a candidate below it and a twentieth of the way
// up to one above it; one class alone, or a quiet class at bin 0 or 1, moves
// nothing.
TEST(ThresholdSelectorTest, ThresholdMovesTowardsTheSplit)
{
    struct Case
    {
        const char* name;
        float quiet;
        float loud;
        float expected;
    };
    const Case cases[] = {
        // Split after bin 16: candidate 16 × 0.625 − 4 = 6.
        {"down", 10.0f, 60.0f, (6.0f + 2 * 35.0f) / 3},
        // Split after bin 96: candidate 56.
        {"up", 60.0f, 100.0f, (56.0f + 19 * 35.0f) / 20},
        {"silence only", 0.0f, 0.0f, 35.0f},
        {"quiet class in bin 0", 0.0f, 60.0f, 35.0f},
        {"classes 5 bins apart", 10.0f, 13.0f, 35.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ThresholdSelectorHist selector;
        FeedSelector(selector, c.quiet, 3200);
        EXPECT_EQ(FeedSelector(selector, c.loud, 3200), 35.0f);
        EXPECT_FLOAT_EQ(FeedSelector(selector, c.loud, 1), c.expected);
    }
}

TEST(ThresholdSelectorTest, SplitOfTwoClasses)
{
    EnergyHistogram histogram;
    for (int i = 0; i < 100; ++i)
        histogram.Add(10.0f);
    for (int i = 0; i < 300; ++i)
        histogram.Add(60.0f);
    const auto split = ThresholdSelectorHist::SplitHistogram(histogram);
    EXPECT_EQ(split.bestBin, 16u);
    EXPECT_FLOAT_EQ(split.separation, 80.0f);
    // g = 100 × 300 × 80²; v = √g × 2.2 / 400.
    EXPECT_NEAR(split.spread, std::sqrt(100.0f * 300 * 6400) * 2.2f / 400, 1e-3);
    EXPECT_EQ(ThresholdSelectorHist::SplitHistogram(EnergyHistogram()).bestBin, 0u);
}

// A sample at which the gate changed state brings the evaluation forward to
// 3200 samples after it.
TEST(ThresholdSelectorTest, MarkedSampleBringsTheEvaluationForward)
{
    for (const bool marked : {true, false})
    {
        SCOPED_TRACE(marked);
        ThresholdSelectorHist selector;
        FeedSelector(selector, 10.0f, 1000);
        FeedSelector(selector, 60.0f, 1, marked);
        EXPECT_EQ(FeedSelector(selector, 60.0f, 3199), 35.0f);
        const float after = FeedSelector(selector, 60.0f, 1);
        if (marked)
            EXPECT_LT(after, 35.0f);
        else
            EXPECT_EQ(after, 35.0f);
    }
}

TEST(ThresholdSelectorTest, ResetRestoresTheInitialThreshold)
{
    ThresholdSelectorHist selector;
    FeedSelector(selector, 10.0f, 3200);
    FeedSelector(selector, 60.0f, 3201);
    ASSERT_LT(selector.GetThreshold(), 35.0f);
    selector.Reset();
    EXPECT_EQ(selector.GetThreshold(), 35.0f);
}

// With the noise-gate logging setting on, every evaluation reports the
// energies it split: once plain, then marked at the candidate, the
// threshold, the separation and the spread, and a closing line when the
// threshold moved. Each evaluation reports only its own samples.
TEST(ThresholdSelectorTest, LogsTheEnergiesOfEachEvaluation)
{
    kltest::ScopedIpcEndpoint cleanup(nullptr);
    kltest::SettingsTestHome home;
    auto settings = std::make_shared<kltest::TestUserSettings>();
    klshared::SetUserSettings(settings);
    for (const bool logging : {false, true})
    {
        SCOPED_TRACE(logging);
        settings->SetProperty(L"MultiMedia\\AudioNoisegateLogging",
                              klhelper::PropertyValue(logging ? 1 : 0), true,
                              klhelper::ChangedByLogic);
        kltest::LogFileCapture log;
        ThresholdSelectorHist selector;
        for (int evaluation = 0; evaluation < 2; ++evaluation)
        {
            FeedSelector(selector, 10.0f, 3200);
            FeedSelector(selector, 60.0f, 3201);
        }
        const std::vector<std::string> lines = log.Lines();
        std::vector<std::string> reports;
        for (const std::string& line : lines)
            if (line.find("VoIP: NoiseGate: Energy samples: ") != std::string::npos)
                reports.push_back(line);
        if (!logging)
        {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        ASSERT_EQ(reports.size(), 12u) << log.Text();
        for (std::size_t first : {0u, 6u})
        {
            EXPECT_NE(reports[first].find("#samples=6401"), std::string::npos) << reports[first];
            for (std::size_t marked = first + 1; marked < first + 5; ++marked)
                EXPECT_NE(reports[marked], reports[first]);
            EXPECT_NE(reports[first + 5].find("UUU   ^^^   UUU"), std::string::npos);
        }
        EXPECT_NE(reports[1].find('*'), std::string::npos) << reports[1];
        EXPECT_NE(reports[2].find('|'), std::string::npos) << reports[2];
    }
}

}  // namespace
