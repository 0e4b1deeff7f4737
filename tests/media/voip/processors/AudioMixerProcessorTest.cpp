#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "media/pipeline/units/FusionData.h"
#include "media/voip/processors/AudioMixerProcessor.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klmultimedia::AudioFrameMonoPCMInt16;
using klmultimedia::AudioMixerProcessor;
using MultimediaPipeline::DataPtr;
using MultimediaPipeline::FusionData;
using MixSamples = std::vector<std::int16_t>;

DataPtr MonoFrameOf(const MixSamples& samples)
{
    auto frame =
        std::make_shared<AudioFrameMonoPCMInt16>(16000, static_cast<std::int32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), frame->GetSamples());
    frame->SetContentState(1);
    return frame;
}

std::shared_ptr<FusionData> BundleOf(const std::vector<MixSamples>& inputs)
{
    auto bundle = std::make_shared<FusionData>();
    for (const MixSamples& input : inputs)
        bundle->GetItems().push_back(MonoFrameOf(input));
    bundle->SetTimeStamp(123456789);
    bundle->SetSequenceNumber(42);
    return bundle;
}

MixSamples MixedSamples(const DataPtr& unit)
{
    const auto& frame = dynamic_cast<const AudioFrameMonoPCMInt16&>(*unit);
    return {frame.GetSamples(), frame.GetSamples() + frame.GetSampleCount()};
}

// Sums limited to the 16-bit range, whatever the order of the inputs; a
// shorter input adds only what it has, a longer one no more than the first
// frame holds.
TEST(AudioMixerProcessorTest, SumsSaturateAndEachInputAddsTheSamplesItHas)
{
    struct Case
    {
        const char* name;
        std::vector<MixSamples> inputs;
        MixSamples mixed;
    };
    const std::vector<Case> cases = {
        {"one input is copied", {{1, -2, 32767, -32768}}, {1, -2, 32767, -32768}},
        {"plain sum", {{100, -200, 0}, {1000, 50, -7}}, {1100, -150, -7}},
        {"30000 and 10000 clip, never wrap", {{30000}, {10000}}, {32767}},
        {"the negative side clips", {{-30000}, {-10000}}, {-32768}},
        {"full scale twice", {{32767, -32768}, {32767, -32768}}, {32767, -32768}},
        {"sixteen full-scale inputs",
         std::vector<MixSamples>(16, {32767, -32768}),
         {32767, -32768}},
        {"limited once, not on the way", {{20000}, {20000}, {-30000}}, {10000}},
        {"same inputs in another order", {{-30000}, {20000}, {20000}}, {10000}},
        {"a shorter input adds only its samples", {{10, 20, 30, 40}, {1, 2}}, {11, 22, 30, 40}},
        {"a longer input adds no more than the first holds", {{10, 20}, {1, 2, 3, 4}}, {11, 22}},
        {"an empty later input adds nothing", {{5, 6}, {}}, {5, 6}},
    };
    AudioMixerProcessor mixer;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto bundle = BundleOf(c.inputs);
        const DataPtr mixed = mixer.Process(bundle);
        ASSERT_TRUE(mixed);
        ASSERT_EQ(mixed->GetKind(), MultimediaPipeline::DataKindMonoPCMFrame);
        EXPECT_EQ(MixedSamples(mixed), c.mixed);
        EXPECT_EQ(mixed->GetTimeStamp(), 123456789);
        EXPECT_EQ(mixed->GetSequenceNumber(), 42);
        EXPECT_EQ(mixed->GetContentState(), 1);
        // A new frame: the inputs, which observers may still hold, are unchanged.
        EXPECT_NE(mixed.get(), bundle->GetItems().front().get());
        EXPECT_EQ(MixedSamples(bundle->GetItems().front()), c.inputs.front());
    }
}

TEST(AudioMixerProcessorTest, WhatIsNotAMixablePeriodPassesOrIsDropped)
{
    kltest::LogFileCapture log;
    AudioMixerProcessor mixer;

    const DataPtr status = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    EXPECT_EQ(mixer.Process(status), status);
    const DataPtr frame = MonoFrameOf({1, 2});
    EXPECT_EQ(mixer.Process(frame), frame);

    // A first frame without samples: the bundle itself goes on.
    const auto silentFirst = BundleOf({{}, {1, 2}});
    EXPECT_EQ(mixer.Process(silentFirst), silentFirst);
    // A first item that is no PCM frame has no samples either.
    auto controlFirst = std::make_shared<FusionData>();
    controlFirst->GetItems().push_back(status);
    EXPECT_EQ(mixer.Process(controlFirst), controlFirst);

    EXPECT_FALSE(mixer.Process(std::make_shared<FusionData>()));
    EXPECT_TRUE(log.Contains("VoIP: Audio mixer received empty fusion data"));
}

// Interleaved frames mix into an interleaved frame of the first's format.
TEST(AudioMixerProcessorTest, StereoFramesMixIntoAStereoFrame)
{
    klmultimedia::DataTypeAudioFramePCM stereo =
        klmultimedia::DataTypeAudioFramePCM::Create(klmultimedia::AudioFormat(16000, 16, 2), 1);
    ASSERT_EQ(stereo.GetSamplesPerFrame(), 16u);
    auto bundle = std::make_shared<FusionData>();
    for (const std::int16_t value : {std::int16_t{30000}, std::int16_t{-2000}})
    {
        auto frame = std::make_shared<klmultimedia::AudioFramePCMInt16>(stereo);
        std::fill(frame->GetSamples(), frame->GetSamples() + frame->GetSampleCount(), value);
        bundle->GetItems().push_back(frame);
    }
    bundle->GetItems().push_back(MonoFrameOf({10000, 10000}));
    const DataPtr mixed = AudioMixerProcessor().Process(bundle);
    ASSERT_TRUE(mixed);
    ASSERT_EQ(mixed->GetKind(), MultimediaPipeline::DataKindPCMFrame);
    const auto& frame = static_cast<const klmultimedia::AudioFramePCMInt16&>(*mixed);
    ASSERT_EQ(frame.GetSampleCount(), 32);
    EXPECT_EQ(frame.GetSamples()[0], 32767);
    EXPECT_EQ(frame.GetSamples()[1], 32767);
    EXPECT_EQ(frame.GetSamples()[2], 28000);
    EXPECT_EQ(frame.GetSamples()[31], 28000);
}

}  // namespace
