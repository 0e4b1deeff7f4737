#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/stages/DataSplitterFilter.h"
#include "media/pipeline/stages/PCMAudioDataReframeFilter.h"
#include "media/pipeline/stages/PCMSampleRing.h"
#include "media/pipeline/stages/SynchronousPipe.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "tests/media/pipeline/RecordingFilter.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using namespace MultimediaPipeline;
using klmultimedia::AudioFramePCMInt16;
using klmultimedia::DataTypeAudioFramePCM;

DataTypeAudioFramePCM Format(std::uint32_t samples, std::uint32_t channels = 1)
{
    DataTypeAudioFramePCM format;
    format.SetSamplesAndRate(samples, 16000);
    format.SetChannels(channels);
    format.SetBytesPerSample(2);
    return format;
}

// A frame whose samples count up from `first`, so that every sample says
// where it came from.
DataPtr Ramp(const DataTypeAudioFramePCM& format, int first, std::int64_t timeStamp = 0)
{
    auto frame = std::make_shared<AudioFramePCMInt16>(format);
    std::iota(frame->GetSamples(), frame->GetSamples() + frame->GetSampleCount(),
              static_cast<std::int16_t>(first));
    frame->SetTimeStamp(timeStamp);
    return frame;
}

std::vector<std::int16_t> SamplesOf(const DataPtr& unit)
{
    const auto& frame = dynamic_cast<const AudioFramePCMInt16&>(*unit);
    return {frame.GetSamples(), frame.GetSamples() + frame.GetSampleCount()};
}

std::vector<std::int16_t> Counting(int first, int count)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    std::iota(samples.begin(), samples.end(), static_cast<std::int16_t>(first));
    return samples;
}

// A synchronous factory, so that clocks and pipes run in the test's thread.
struct SyncPipeline
{
    std::shared_ptr<ThreadPool> pool = ThreadPool::Create(1, L"Reframe");
    klmultimedia::PipelineFactory factory{pool, true};
    std::shared_ptr<kltest::RecordingFilter> sink = std::make_shared<kltest::RecordingFilter>();
    std::shared_ptr<IPipe> pipe = factory.CreatePipe();

    SyncPipeline() { pipe->SetFilter(sink); }
};

TEST(PCMAudioDataReframeFilterTest, FramesLeaveWhileMoreThanOneIsBuffered)
{
    struct Case
    {
        std::uint32_t from;
        std::uint32_t to;
        std::uint32_t channels;
        // Output frames after each input frame.
        std::vector<std::size_t> emittedAfter;
    };
    const Case cases[] = {
        {160, 320, 1, {0, 0, 1, 1, 2}},  // 320 buffered is not more than 320
        {320, 160, 1, {1, 3, 5}},
        {160, 320, 2, {0, 0, 1, 1, 2}},
        {160, 160, 1, {0, 1, 2}},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << testCase.from << " to " << testCase.to << " x" << testCase.channels);
        SyncPipeline pipeline;
        auto filter = PCMAudioDataReframeFilter::Create(Format(testCase.to, testCase.channels),
                                                        Format(testCase.from, testCase.channels),
                                                        pipeline.factory);
        filter->SetOutput(pipeline.pipe->GetInputPort());
        const int inputSamples = static_cast<int>(testCase.from * testCase.channels);
        const int outputSamples = static_cast<int>(testCase.to * testCase.channels);
        for (std::size_t index = 0; index < testCase.emittedAfter.size(); ++index)
        {
            filter->Process(Ramp(Format(testCase.from, testCase.channels),
                                 static_cast<int>(index) * inputSamples,
                                 static_cast<std::int64_t>(index) * 1000));
            ASSERT_EQ(pipeline.sink->Units().size(), testCase.emittedAfter[index]) << index;
        }
        const auto units = pipeline.sink->Units();
        for (std::size_t index = 0; index < units.size(); ++index)
        {
            EXPECT_EQ(units[index]->GetSequenceNumber(), static_cast<int>(index) + 1);
            EXPECT_EQ(SamplesOf(units[index]),
                      Counting(static_cast<int>(index) * outputSamples, outputSamples))
                << "the samples leave in order, none lost";
        }
        // Stamped with the input frame that made them leave.
        EXPECT_EQ(units.back()->GetTimeStamp(),
                  static_cast<std::int64_t>(testCase.emittedAfter.size() - 1) * 1000);
    }
}

// The factory's pointer is the filter's only owner and its self-reference,
// so hooking the filter into a pipeline (which asks for a shared reference)
// works at once; the last copy going destroys the filter and what it holds.
TEST(PCMAudioDataReframeFilterTest, TheFactorysPointerIsTheOnlyOwnerAndTheSelfReference)
{
    SyncPipeline pipeline;
    std::weak_ptr<PCMAudioDataReframeFilter> watched;
    std::weak_ptr<Clock> ownClock;
    {
        const auto filter =
            PCMAudioDataReframeFilter::Create(Format(320, 2), Format(160, 2), pipeline.factory);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter.use_count(), 1);
        const auto self = filter->shared_from_this();
        EXPECT_FALSE(self.owner_before(filter) || filter.owner_before(self))
            << "the self-reference shares the factory's ownership";
        EXPECT_EQ(filter.use_count(), 2);
        const auto downstream = pipeline.factory.CreateClock();
        filter->ConnectClock(downstream);
        EXPECT_EQ(filter.use_count(), 2) << "the hook-up holds the filter weakly";
        watched = filter;
        ownClock = filter->GetUpstreamClock();
    }
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(ownClock.expired()) << "the filter's own clock went with it";
}

TEST(PCMAudioDataReframeFilterTest, OtherUnitsPassAndNoOutputMeansOneLogLine)
{
    const kltest::LogFileCapture log(klhelper::LogLevelWarning);
    SyncPipeline pipeline;
    auto filter = PCMAudioDataReframeFilter::Create(Format(160), Format(320), pipeline.factory);
    filter->Process(Ramp(Format(320), 0));
    filter->Process(Ramp(Format(320), 0));
    EXPECT_EQ(log.CountContaining("PCMAudioDataReframeFilter: no output set"), 1u);

    filter->SetOutput(pipeline.pipe->GetInputPort());
    const auto status = std::make_shared<ControlDataSenderStatus>();
    filter->Process(status);
    ASSERT_EQ(pipeline.sink->Units().size(), 1u);
    EXPECT_EQ(pipeline.sink->Units()[0], status);
}

TEST(PCMAudioDataReframeFilterTest, AsksUpstreamForAsManyFramesAsTheSizesNeed)
{
    struct Case
    {
        std::uint32_t from;
        std::uint32_t to;
        std::vector<int> upstreamPerTick;
    };
    const Case cases[] = {{160, 320, {2, 2, 2}}, {320, 160, {0, 1, 0, 1}}};
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testing::Message() << testCase.from << " to " << testCase.to);
        SyncPipeline pipeline;
        auto filter = PCMAudioDataReframeFilter::Create(Format(testCase.to), Format(testCase.from),
                                                        pipeline.factory);
        auto downstream = pipeline.factory.CreateClock();
        filter->ConnectClock(downstream);
        int upstreamTicks = 0;
        int upstreamResets = 0;
        filter->GetUpstreamClock()->Connect([&](std::uint32_t, bool reset)
                                            { ++(reset ? upstreamResets : upstreamTicks); });
        std::vector<int> perTick;
        for (std::size_t tick = 0; tick < testCase.upstreamPerTick.size(); ++tick)
        {
            upstreamTicks = 0;
            downstream->Tick(1);
            perTick.push_back(upstreamTicks);
        }
        EXPECT_EQ(perTick, testCase.upstreamPerTick);
        downstream->Reset();
        EXPECT_EQ(upstreamResets, 1);
    }
}

// Splits a mono frame into equal shorter frames.
class MonoSplitter : public IDataSplitter
{
public:
    std::shared_ptr<FusionData> Split(const DataPtr& unit, unsigned partCount) override
    {
        const auto& frame = static_cast<const klmultimedia::AudioFrameMonoPCMInt16&>(*unit);
        auto parts = std::make_shared<FusionData>();
        const int length = frame.GetSampleCount() / static_cast<int>(partCount);
        for (unsigned part = 0; part < partCount; ++part)
        {
            auto shorter = std::make_shared<klmultimedia::AudioFrameMonoPCMInt16>(
                static_cast<int>(frame.GetSampleRate()), length);
            std::copy_n(frame.GetSamples() + part * length, length, shorter->GetSamples());
            parts->GetItems().push_back(shorter);
        }
        return parts;
    }
    bool CanSplit(int kind) const override { return kind == DataKindMonoPCMFrame; }
};

TEST(DataSplitterFilterTest, PartsAreNumberedAfterTheirUnitAndOthersPass)
{
    SyncPipeline pipeline;
    auto filter = DataSplitterFilter::Create(3);
    filter->SetOutput(pipeline.pipe->GetInputPort());
    auto frame = std::make_shared<klmultimedia::AudioFrameMonoPCMInt16>(16000, 480);
    frame->SetSequenceNumber(5);
    frame->SetTimeStamp(777);
    frame->SetContentState(2);
    const auto status = std::make_shared<ControlDataSenderStatus>();

    filter->Process(frame);  // no splitter yet: passes whole
    filter->SetSplitter(std::make_shared<MonoSplitter>());
    filter->Process(frame);
    filter->Process(status);

    const auto units = pipeline.sink->Units();
    ASSERT_EQ(units.size(), 5u);
    EXPECT_EQ(units[0], frame);
    for (int part = 0; part < 3; ++part)
    {
        SCOPED_TRACE(part);
        const DataPtr& unit = units[static_cast<std::size_t>(part) + 1];
        EXPECT_EQ(unit->GetSequenceNumber(), 15 + part);
        EXPECT_EQ(unit->GetTimeStamp(), 777);
        EXPECT_EQ(unit->GetContentState(), 2);
        EXPECT_EQ(static_cast<const klmultimedia::AudioFrameMonoPCMInt16&>(*unit).GetSampleCount(),
                  160);
    }
    EXPECT_EQ(units[4], status);
}

TEST(DataSplitterFilterTest, TicksUpstreamOnTheFirstOfEveryGroupAndResetsStartAGroup)
{
    SyncPipeline pipeline;
    auto filter = DataSplitterFilter::Create(3);
    auto downstream = pipeline.factory.CreateClock();
    auto upstream = pipeline.factory.CreateClock();
    filter->ConnectClock(downstream);
    filter->SetUpstreamClock(upstream);
    std::vector<std::pair<int, bool>> upstreamTicks;
    int downstreamTick = 0;
    upstream->Connect([&](std::uint32_t, bool reset)
                      { upstreamTicks.emplace_back(downstreamTick, reset); });

    for (downstreamTick = 1; downstreamTick <= 6; ++downstreamTick)
    {
        downstream->Tick(1);
    }
    EXPECT_EQ(upstreamTicks, (std::vector<std::pair<int, bool>>{{1, false}, {4, false}}));

    upstreamTicks.clear();
    downstream->Tick(1);  // tick 7 starts a group
    downstream->Reset();  // a new group at once
    downstream->Tick(2);  // its second and third tick
    downstream->Tick(1);  // the next group
    EXPECT_EQ(upstreamTicks,
              (std::vector<std::pair<int, bool>>{{7, false}, {7, true}, {7, false}, {7, false}}));

    filter.reset();
    upstreamTicks.clear();
    downstream->Tick(3);
    EXPECT_TRUE(upstreamTicks.empty()) << "the subscription ends with the filter";
}

TEST(PCMSampleRingTest, OverflowDropsTheOldestAndAShortReadDiscardsEverything)
{
    PCMSampleRing ring(10);
    const auto first = Counting(0, 6);
    const auto second = Counting(6, 6);
    ring.Write(first.data(), 6);
    ring.Write(second.data(), 6);  // two of the oldest go
    EXPECT_EQ(ring.Buffered(), 10u);
    std::vector<std::int16_t> out(10, -1);
    ASSERT_TRUE(ring.Read(out.data(), 7));
    EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 7), Counting(2, 7));
    EXPECT_EQ(ring.Buffered(), 3u);

    std::fill(out.begin(), out.end(), -1);
    EXPECT_FALSE(ring.Read(out.data(), 4));
    EXPECT_EQ(ring.Buffered(), 0u);
    EXPECT_EQ(std::count(out.begin(), out.end(), -1), 10) << "nothing was copied";

    const auto tooLarge = Counting(0, 11);
    ring.Write(tooLarge.data(), 11);
    EXPECT_EQ(ring.Buffered(), 0u);
    ring.Write(first.data(), 6);  // wraps: 6 samples from index 9
    ASSERT_TRUE(ring.Read(out.data(), 6));
    EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 6), first);
}

}  // namespace
