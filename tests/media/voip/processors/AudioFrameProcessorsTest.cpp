#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/processors/AudioFrameMonoPCMSplitter.h"
#include "media/voip/processors/AudioFramePCMInt16Merger.h"
#include "media/voip/processors/AudioPCMToStereoProcessor.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using namespace klmultimedia;
using MultimediaPipeline::DataPtr;
using MultimediaPipeline::FusionData;
using Samples = std::vector<std::int16_t>;

// A mono frame whose samples count up from `first`: every sample says where
// it came from.
std::shared_ptr<AudioFrameMonoPCMInt16> MonoRamp(std::int32_t count, int first = 0,
                                                 std::int32_t rate = 16000)
{
    auto frame = std::make_shared<AudioFrameMonoPCMInt16>(rate, count);
    std::iota(frame->GetSamples(), frame->GetSamples() + count, static_cast<std::int16_t>(first));
    frame->SetContentState(1);
    return frame;
}

Samples MonoSamples(const DataPtr& unit)
{
    const auto& frame = dynamic_cast<const AudioFrameMonoPCMInt16&>(*unit);
    return {frame.GetSamples(), frame.GetSamples() + frame.GetSampleCount()};
}

Samples RampSamples(int first, int count)
{
    Samples samples(static_cast<std::size_t>(count));
    std::iota(samples.begin(), samples.end(), static_cast<std::int16_t>(first));
    return samples;
}

TEST(AudioFrameMonoPCMSplitterTest, FramesSplitIntoEqualPartsAndTheRemainderIsDropped)
{
    struct Case
    {
        std::int32_t samples;
        unsigned parts;
        std::int32_t state;
        std::int32_t expectedPartSize;
    };
    const Case cases[] = {
        {1280, 4, 1, 320}, {1000, 3, 1, 333}, {320, 1, 1, 320},
        {960, 2, 1, 480},  {640, 2, 2, 320},  // a frame standing for a missing one: silent parts
        {640, 2, 0, 320},
    };
    AudioFrameMonoPCMSplitter splitter;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.samples << " into " << c.parts << ", state " << c.state);
        auto frame = MonoRamp(c.samples, 1);
        frame->SetContentState(c.state);
        const auto bundle = splitter.Split(frame, c.parts);
        ASSERT_TRUE(bundle);
        ASSERT_EQ(bundle->GetItems().size(), c.parts);
        for (unsigned index = 0; index < c.parts; ++index)
        {
            const auto& part =
                dynamic_cast<const AudioFrameMonoPCMInt16&>(*bundle->GetItems()[index]);
            EXPECT_EQ(part.GetSampleRate(), 16000u);
            const Samples expected =
                c.state == 1 ? RampSamples(1 + static_cast<int>(index) * c.expectedPartSize,
                                           c.expectedPartSize)
                             : Samples(static_cast<std::size_t>(c.expectedPartSize), 0);
            EXPECT_EQ(MonoSamples(bundle->GetItems()[index]), expected) << "part " << index;
            EXPECT_EQ(part.GetTimeStamp(), 0);
            EXPECT_EQ(part.GetSequenceNumber(), 0);
        }
    }
    // The third of four parts of 1280 samples holds samples 640 to 959.
    const auto bundle = splitter.Split(MonoRamp(1280), 4);
    EXPECT_EQ(MonoSamples(bundle->GetItems()[2]).front(), 640);
    EXPECT_EQ(MonoSamples(bundle->GetItems()[2]).back(), 959);
}

TEST(AudioFrameMonoPCMSplitterTest, OnlyMonoFramesAreSplit)
{
    AudioFrameMonoPCMSplitter splitter;
    EXPECT_TRUE(splitter.CanSplit(MultimediaPipeline::DataKindMonoPCMFrame));
    EXPECT_FALSE(splitter.CanSplit(MultimediaPipeline::DataKindPCMFrame));
    EXPECT_FALSE(splitter.CanSplit(MultimediaPipeline::DataKindEncodedAudioFrame));
    EXPECT_TRUE(splitter.Split(std::make_shared<AudioFrameEncoded>(), 2)->GetItems().empty());
    EXPECT_TRUE(splitter.Split(std::make_shared<MultimediaPipeline::ControlDataEndOfStream>(), 2)
                    ->GetItems()
                    .empty());
    EXPECT_TRUE(splitter.Split(MonoRamp(320), 0)->GetItems().empty());
}

TEST(AudioFramePCMInt16MergerTest, FramesJoinInOrderIntoTheRoomThePartCountGives)
{
    struct Case
    {
        int frames;
        unsigned parts;
        std::int32_t expectedSamples;
        // Samples taken from the frames; the rest must be silent.
        int expectedFilled;
    };
    const Case cases[] = {
        {4, 4, 1280, 1280},
        {3, 4, 1280, 960},
        {1, 1, 320, 320},
        // More than the part count: never past the merged frame's room.
        {6, 4, 1280, 1280},
    };
    AudioFramePCMInt16Merger merger;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, part count " << c.parts);
        FusionData::Items items;
        for (int i = 0; i < c.frames; ++i)
        {
            items.push_back(MonoRamp(320, i * 320));
        }
        auto bundle = std::make_shared<FusionData>(items);
        bundle->SetTimeStamp(123456789);
        bundle->SetSequenceNumber(42);
        const DataPtr merged = merger.Merge(bundle, c.parts);
        ASSERT_TRUE(merged);
        Samples expected = RampSamples(0, c.expectedFilled);
        expected.resize(static_cast<std::size_t>(c.expectedSamples), 0);
        EXPECT_EQ(MonoSamples(merged), expected);
        EXPECT_EQ(merged->GetTimeStamp(), 123456789);
        EXPECT_EQ(merged->GetSequenceNumber(), 42);
        EXPECT_EQ(dynamic_cast<const AudioFrameMonoPCMInt16&>(*merged).GetSampleRate(), 16000u);
    }
}

TEST(AudioFramePCMInt16MergerTest, AnEmptyBundleGivesAnEmptyFrameAndASplitFrameMergesBack)
{
    AudioFramePCMInt16Merger merger;
    const auto empty = merger.Merge(std::make_shared<FusionData>(), 4);
    const auto& frame = dynamic_cast<const AudioFrameMonoPCMInt16&>(*empty);
    EXPECT_EQ(frame.GetSampleCount(), 0);
    EXPECT_EQ(frame.GetSampleRate(), 0u);
    EXPECT_TRUE(merger.CanMerge(MultimediaPipeline::DataKindMonoPCMFrame));
    EXPECT_FALSE(merger.CanMerge(MultimediaPipeline::DataKindSenderStatus));

    auto original = MonoRamp(960, -480, 48000);
    const auto parts = AudioFrameMonoPCMSplitter().Split(original, 3);
    const auto merged = merger.Merge(parts, 3);
    EXPECT_EQ(MonoSamples(merged), MonoSamples(original));
    EXPECT_EQ(dynamic_cast<const AudioFrameMonoPCMInt16&>(*merged).GetSampleRate(), 48000u);
}

DataTypeAudioFramePCM PCMFormat(std::uint32_t samples, std::uint32_t channels)
{
    DataTypeAudioFramePCM format;
    format.SetSamplesAndRate(samples, 48000);
    format.SetChannels(channels);
    format.SetBytesPerSample(2);
    return format;
}

TEST(AudioPCMToStereoProcessorTest, MonoBecomesStereoStereoPassesAndOtherPairsAreRefused)
{
    struct Case
    {
        const char* name;
        std::function<DataPtr()> make;
        std::uint32_t outputChannels;
        enum
        {
            Dropped,
            Passed,
            Converted
        } result;
        bool logged;
    };
    const Case cases[] = {
        {"mono frame to stereo", [] { return MonoRamp(480, 100, 48000); }, 2, Case::Converted,
         false},
        {"mono frame shorter than the output", [] { return MonoRamp(240, 100, 48000); }, 2,
         Case::Converted, false},
        {"interleaved mono to stereo",
         []
         {
             auto frame = std::make_shared<AudioFramePCMInt16>(PCMFormat(480, 1));
             std::iota(frame->GetSamples(), frame->GetSamples() + 480, std::int16_t{100});
             return frame;
         },
         2, Case::Converted, false},
        {"stereo to stereo", [] { return std::make_shared<AudioFramePCMInt16>(PCMFormat(480, 2)); },
         2, Case::Passed, false},
        {"stereo to mono", [] { return std::make_shared<AudioFramePCMInt16>(PCMFormat(480, 2)); },
         1, Case::Dropped, true},
        {"mono to mono", [] { return MonoRamp(480, 0, 48000); }, 1, Case::Dropped, true},
        {"encoded frame", [] { return std::make_shared<AudioFrameEncoded>(); }, 2, Case::Dropped,
         false},
        {"control unit", [] { return std::make_shared<MultimediaPipeline::ControlDataReset>(1); },
         2, Case::Dropped, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log;
        AudioPCMToStereoProcessor processor(PCMFormat(480, c.outputChannels));
        const DataPtr input = c.make();
        input->SetTimeStamp(987654);
        input->SetSequenceNumber(17);
        const DataPtr output = processor.Process(input);
        EXPECT_EQ(log.Contains("MonoToStereoConvertProcessor unsuported input format"), c.logged)
            << log.Text();
        switch (c.result)
        {
            case Case::Dropped:
                EXPECT_FALSE(output);
                break;
            case Case::Passed:
                EXPECT_EQ(output, input);
                break;
            case Case::Converted:
            {
                ASSERT_TRUE(output);
                const auto& stereo = dynamic_cast<const AudioFramePCMInt16&>(*output);
                EXPECT_EQ(stereo.GetFormat().GetChannels(), 2u);
                ASSERT_EQ(stereo.GetSampleCount(), 960);
                const std::int32_t inputSamples =
                    std::dynamic_pointer_cast<AudioFrameMonoPCMInt16>(input)
                        ? std::dynamic_pointer_cast<AudioFrameMonoPCMInt16>(input)->GetSampleCount()
                        : 480;
                for (std::int32_t i = 0; i < 480; ++i)
                {
                    const std::int16_t expected =
                        i < inputSamples ? static_cast<std::int16_t>(100 + i) : std::int16_t{0};
                    ASSERT_EQ(stereo.GetSamples()[2 * i], expected) << "left " << i;
                    ASSERT_EQ(stereo.GetSamples()[2 * i + 1], expected) << "right " << i;
                }
                EXPECT_EQ(stereo.GetTimeStamp(), 987654);
                EXPECT_EQ(stereo.GetSequenceNumber(), 17);
                break;
            }
        }
    }
}

}  // namespace
