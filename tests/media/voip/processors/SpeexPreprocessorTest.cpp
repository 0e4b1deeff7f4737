#include "media/voip/processors/SpeexPreprocessor.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/media/audio/AudioCaptureTestSupport.h"

#include "media/audio/MediaEvents.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klmultimedia::AudioFrameMonoPCMInt16;
using klmultimedia::SpeexPreprocessor;

constexpr int kPreprocessorFrame = 320;

TEST(SpeexPreprocessorTest, TargetLevelsAndTheirCallbacks)
{
    SpeexPreprocessor preprocessor(16000, kPreprocessorFrame);
    EXPECT_EQ(preprocessor.GetAgcTarget(), 12000);
    std::vector<int> heard;
    preprocessor.SetLevelCallback([&](int level) { heard.push_back(level); });
    EXPECT_EQ(heard, std::vector<int>{4});  // 12000 / 2444

    struct Case
    {
        int level;
        int target;
    };
    const Case cases[] = {{9, 21996}, {10, 22000}, {1, 2444}, {1000000000, 22000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        heard.clear();
        preprocessor.SetAgcTargetLevel(c.level);
        EXPECT_EQ(preprocessor.GetAgcTarget(), c.target);
        EXPECT_EQ(heard, std::vector<int>{c.level});
    }
}

// The settings set the start target and the gain limit, each limited to
// its range.
TEST(SpeexPreprocessorTest, UserSettingsAreLimited)
{
    kltest::ScopedIpcEndpoint cleanup(nullptr);
    kltest::SettingsTestHome home;
    auto settings = std::make_shared<kltest::TestUserSettings>();
    klshared::SetUserSettings(settings);
    struct Case
    {
        int target;
        int applied;
    };
    for (const Case& c : {Case{30000, 22000}, Case{7332, 7332}})
    {
        settings->SetProperty(L"MultiMedia\\AudioAGCTarget", klhelper::PropertyValue(c.target),
                              true, klhelper::ChangedByLogic);
        SpeexPreprocessor preprocessor(16000, kPreprocessorFrame);
        EXPECT_EQ(preprocessor.GetAgcTarget(), c.applied);
    }
}

// The gain target reaches the media manager as event 263, at connection and
// at every change.
TEST(SpeexPreprocessorTest, GainTargetIsPostedAsMediaEvent)
{
    SpeexPreprocessor preprocessor(16000, kPreprocessorFrame);
    auto recorder = std::make_shared<kltest::RecordingMediaPoster>();
    preprocessor.SetLevelCallback(klmultimedia::MakeGainTargetPoster(recorder));
    preprocessor.SetAgcTargetLevel(7);
    ASSERT_EQ(recorder->Posted().size(), 2u);
    for (const auto& event : recorder->Posted())
        EXPECT_EQ(event.kind, 263);
    EXPECT_EQ(recorder->Posted()[0].intValue, 4);
    EXPECT_EQ(recorder->Posted()[1].intValue, 7);
    recorder.reset();
    preprocessor.SetAgcTargetLevel(8);  // the poster went away: nothing happens
}

double PreprocessorRms(const std::int16_t* samples, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / count);
}

// The target reaches the signal: the same tone leaves louder under a high
// target than under a low one. Other units and frames of another size pass
// untouched.
TEST(SpeexPreprocessorTest, TargetSetsTheOutputLevel)
{
    std::vector<double> rmsByTarget;
    for (const int level : {1, 9})
    {
        SpeexPreprocessor preprocessor(16000, kPreprocessorFrame);
        preprocessor.SetAgcTargetLevel(level);
        double sum = 0;
        for (int frameIndex = 0; frameIndex < 100; ++frameIndex)
        {
            auto frame = std::make_shared<AudioFrameMonoPCMInt16>(16000, kPreprocessorFrame);
            for (int i = 0; i < kPreprocessorFrame; ++i)
            {
                // A 440-Hz tone whose loudness varies at 3 Hz, as a voice's does.
                const double t = (frameIndex * kPreprocessorFrame + i) / 16000.0;
                frame->GetSamples()[i] =
                    static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * M_PI * 440.0 * t) *
                                                          (1 + 0.5 * std::sin(2 * M_PI * 3 * t))));
            }
            ASSERT_EQ(preprocessor.Process(frame), frame);
            if (frameIndex >= 50)
                sum += PreprocessorRms(frame->GetSamples(), kPreprocessorFrame);
        }
        rmsByTarget.push_back(sum / 50);
    }
    // Measured: about 100 and 930 (libspeexdsp's denoiser is on, as by default).
    EXPECT_GT(rmsByTarget[1], 4 * rmsByTarget[0]);

    SpeexPreprocessor preprocessor(16000, kPreprocessorFrame);
    auto odd = std::make_shared<AudioFrameMonoPCMInt16>(16000, 160);
    std::fill(odd->GetSamples(), odd->GetSamples() + 160, std::int16_t{123});
    EXPECT_EQ(preprocessor.Process(odd), odd);
    EXPECT_EQ(std::count(odd->GetSamples(), odd->GetSamples() + 160, 123), 160);
    const auto status = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    EXPECT_EQ(preprocessor.Process(status), status);
}

}  // namespace
