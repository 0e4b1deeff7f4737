#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "media/audio/devices/KLAudioUnit.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/playout/AudioSinkFilter.h"
#include "platform/audio/HeadlessVoiceDevice.h"
#include "tests/media/audio/AudioCaptureTestSupport.h"
#include "tests/media/audio/AudioDriverTestSupport.h"
#include "tests/media/voip/codecs/CodecTestSupport.h"
#include "tests/support/TempDir.h"

namespace
{

using klplatform::HeadlessVoiceDevice;

constexpr int kSpeakerRate = 16000;
constexpr std::size_t kSpeakerFrame = 320;  // 20 ms

// The sink over the voice unit's push buffer, on the stand-in speaker: the
// speaker's demand ticks the pipeline clock, each tick hands the sink the
// next frame of a 440-Hz tone, and the speaker plays that tone — every
// frame once, in order, after a short start-up.
TEST(PlayoutToSpeakerTest, TheSpeakersDemandPullsFramesThroughTheSink)
{
    kltest::AudioDeviceChoice choice;
    kltest::TempDir folder;
    constexpr double kSeconds = 2.0;
    const auto tone = kltest::MakeToneWithSox(folder.Path(), kSpeakerRate, kSeconds, 440);
    if (!tone)
    {
        GTEST_SKIP() << "sox is not installed";
    }
    auto unit = klmultimedia::KLAudioUnit::GetInstance();
    auto& device = dynamic_cast<HeadlessVoiceDevice&>(*unit->GetDevice());
    device.SetPacing(HeadlessVoiceDevice::Pacing::Stepped);
    device.ClearPlayed();

    auto clock = std::make_shared<MultimediaPipeline::Clock>(nullptr, nullptr, false);
    auto sink = klmultimedia::AudioSinkFilter::Create(
        clock,
        klmultimedia::DataTypeAudioFramePCM::Create(klmultimedia::AudioFormat(kSpeakerRate, 16, 1),
                                                    20.0),
        nullptr);
    const std::size_t frames = tone->size() / kSpeakerFrame;
    std::size_t next = 0;
    int ticks = 0;
    const auto connection = clock->Connect(
        [&](std::uint32_t, bool reset)
        {
            if (reset)
            {
                return;
            }
            ++ticks;
            if (next < frames)
            {
                sink->Process(
                    kltest::MakeCaptureFrame(tone->data() + next * kSpeakerFrame, kSpeakerFrame));
                ++next;
            }
        });
    std::vector<int> states;
    sink->ConnectStateObserver([&](klmultimedia::AudioSinkState state)
                               { states.push_back(static_cast<int>(state)); });
    sink->SetPlay(true);
    sink->SetEnabled(true);
    ASSERT_EQ((std::vector<int>{0, 2, 3}), states);
    auto status = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    status->SetStatus(true);
    sink->Process(status);

    const int steps = static_cast<int>(frames) + 25;
    for (int step = 0; step < steps; ++step)
    {
        ASSERT_TRUE(device.Step());
    }
    sink.reset();
    connection.disconnect();
    EXPECT_EQ(steps, ticks);
    EXPECT_EQ(frames, next);
    EXPECT_EQ((std::vector<int>{0, 2, 3}), states);  // never an error

    // The played samples are the tone's, shifted by the start-up latency.
    const std::vector<float> played = device.Played();
    ASSERT_EQ(static_cast<std::size_t>(steps) * kSpeakerFrame, played.size());
    const auto first =
        std::find_if(played.begin(), played.end(), [](float value) { return value != 0.0F; });
    ASSERT_NE(played.end(), first);
    const auto latency = static_cast<std::size_t>(first - played.begin());
    EXPECT_LE(latency, 3 * kSpeakerFrame);
    const std::size_t firstSound = static_cast<std::size_t>(
        std::find_if(tone->begin(), tone->end(), [](std::int16_t s) { return s != 0; }) -
        tone->begin());
    ASSERT_GE(latency, firstSound);
    std::size_t mismatches = 0;
    for (std::size_t i = firstSound; i < tone->size() && latency - firstSound + i < played.size();
         ++i)
    {
        const float expected = (*tone)[i] / 32768.0F;
        if (std::fabs(played[latency - firstSound + i] - expected) > 1.5F / 32768.0F)
        {
            ++mismatches;
        }
    }
    EXPECT_EQ(0u, mismatches);

    std::vector<std::int16_t> samples(played.size());
    std::transform(played.begin(), played.end(), samples.begin(),
                   [](float value)
                   { return static_cast<std::int16_t>(std::lround(value * 32768.0F)); });
    const std::string rawPath = folder.Path() + "/played.raw";
    kltest::WriteSamples(rawPath, samples);
    const auto report = kltest::AnalyseTone(rawPath, kSpeakerRate, 0.1);
    if (!report)
    {
        GTEST_SKIP() << "python3 with numpy is not available for the tone check";
    }
    EXPECT_NEAR(440.0, report->frequency, 2.0);
}

}  // namespace
