/*
 * Drives DataFusionFilter and TapFilter with hand-made units and compares what arrives at a
 * recording sink. The first filter gathers a set number of voice frames into one merged frame and
 * reacts to sender status, end of stream and reset; the second shows a copy of a unit to connected
 * observers before the unit itself goes on. A test frame carries its index in all its samples, so
 * the sink's units can be written as a short text such as "M123 M450 s", which shows grouping,
 * order and padding at once.
 */
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "media/pipeline/stages/SynchronousPipe.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/filters/DataFusionFilter.h"
#include "media/voip/filters/TapFilter.h"
#include "media/voip/processors/AudioFramePCMInt16Merger.h"
#include "tests/media/pipeline/RecordingFilter.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using namespace MultimediaPipeline;
using klmultimedia::AudioFrameMonoPCMInt16;

// A filter whose output is a synchronous pipe into a recording sink.
template <typename Filter>
struct FilterUnderTest
{
    std::shared_ptr<Filter> filter;
    std::shared_ptr<kltest::RecordingFilter> sink = std::make_shared<kltest::RecordingFilter>();

    // The sink's default initializer has run before this body, so the pipe can take it. No member
    // keeps the pipe; the chain hangs on the input port given to the filter. Delivery is
    // synchronous, which lets the tests read the sink right after Process returns.
    explicit FilterUnderTest(std::shared_ptr<Filter> made) : filter(std::move(made))
    {
        auto pipe = SynchronousPipe::Create();
        pipe->SetFilter(sink);
        filter->SetOutput(pipe->GetInputPort());
    }
};

// Frame `index` of a voice stream: 320 samples all equal to the index, its
// time stamp index × 20 ms.
DataPtr VoiceFrame(int index)
{
    // 320 samples at 16000 Hz last 20 ms, which matches the time stamp step of 20000 per index.
    auto frame = std::make_shared<AudioFrameMonoPCMInt16>(16000, 320);
    std::fill(frame->GetSamples(), frame->GetSamples() + 320, static_cast<std::int16_t>(index));
    frame->SetTimeStamp(index * 20000);
    frame->SetSequenceNumber(index);
    return frame;
}

// Zero means the sender stopped, anything else that it is streaming; Describe tells only these two
// apart.
DataPtr SenderStatus(std::int32_t streaming)
{
    auto status = std::make_shared<ControlDataSenderStatus>();
    status->SetStatus(streaming);
    return status;
}

// What a sink received, one letter per unit: 'M' a merged frame with the
// indexes of its 320-sample blocks ("M12" for frames 1 and 2, '0' for a
// silent block), 'S'/'s' a sender status on/off, 'E' an end of stream.
std::string Describe(const std::vector<DataPtr>& units)
{
    std::string text;
    for (const DataPtr& unit : units)
    {
        // The separator goes in before the unit is recognised, so a unit of another type still
        // leaves an extra space and fails the comparison.
        if (!text.empty())
        {
            text += ' ';
        }
        if (const auto* frame = dynamic_cast<const AudioFrameMonoPCMInt16*>(unit.get()))
        {
            text += 'M';
            // Only the first sample of a block is read. Indexes are joined without a separator, so
            // frames 1 and 12 would read like 11 and 2; the scripts keep to single digits, and
            // avoid 0 because that marks silence.
            for (std::int32_t block = 0; block < frame->GetSampleCount(); block += 320)
            {
                text += std::to_string(frame->GetSamples()[block]);
            }
        }
        else if (const auto* status = dynamic_cast<const ControlDataSenderStatus*>(unit.get()))
        {
            text += status->GetStatus() ? 'S' : 's';
        }
        else if (unit->GetKind() == DataKindEndOfStream)
        {
            text += 'E';
        }
    }
    return text;
}

TEST(DataFusionFilterTest, CollectsTheFusionSizeAndFlushesEarlyWhenTheSenderStops)
{
    struct Case
    {
        const char* name;
        std::vector<DataPtr> input;
        std::string expected;
    };
    const Case cases[] = {
        {"five frames: one merged, two held",
         {VoiceFrame(1), VoiceFrame(2), VoiceFrame(3), VoiceFrame(4), VoiceFrame(5)},
         "M123"},
        {"the sixth completes the second",
         {VoiceFrame(1), VoiceFrame(2), VoiceFrame(3), VoiceFrame(4), VoiceFrame(5), VoiceFrame(6)},
         "M123 M456"},
        {"the sender stops: the two held are flushed, padded, then the status",
         {VoiceFrame(1), VoiceFrame(2), VoiceFrame(3), VoiceFrame(4), VoiceFrame(5),
          SenderStatus(0)},
         "M123 M450 s"},
        {"the sender starts: nothing flushed",
         {VoiceFrame(1), SenderStatus(1), VoiceFrame(2), VoiceFrame(3)},
         "S M123"},
        {"a stop with nothing held only passes", {SenderStatus(0), VoiceFrame(1)}, "s"},
        {"an end of stream overtakes the held frames",
         {VoiceFrame(1), VoiceFrame(2), std::make_shared<ControlDataEndOfStream>(), VoiceFrame(3)},
         "E M123"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new chain per case keeps frames held at the end of one case, such as 4 and 5 in the
        // first, out of the next.
        FilterUnderTest<DataFusionFilter> chain(std::make_shared<DataFusionFilter>(
            std::make_unique<klmultimedia::AudioFramePCMInt16Merger>(), 3));
        for (const DataPtr& unit : c.input)
        {
            chain.filter->Process(unit);
        }
        EXPECT_EQ(Describe(chain.sink->Units()), c.expected);
    }
}

TEST(DataFusionFilterTest, AMergedFrameHasItsFirstFramesTimeStampAndResetDropsWhatIsHeld)
{
    FilterUnderTest<DataFusionFilter> chain(std::make_shared<DataFusionFilter>(
        std::make_unique<klmultimedia::AudioFramePCMInt16Merger>(), 2));
    chain.filter->Process(VoiceFrame(4));
    // Without the reset, frame 4 would pair with frame 7 and the sink would show "M47".
    chain.filter->Reset();
    chain.filter->Process(VoiceFrame(7));
    chain.filter->Process(VoiceFrame(8));
    const auto units = chain.sink->Units();
    // Fatal on a mismatch, because the next line indexes the first unit.
    ASSERT_EQ(Describe(units), "M78");
    EXPECT_EQ(units[0]->GetTimeStamp(), 7 * 20000);
}

TEST(DataFusionFilterTest, UnitsBeforeTheOutputIsSetAreDroppedWithOneLogLine)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    // A fusion size of 1 means no frame waits for others, so both calls below have a unit to send;
    // two drops must still give a single log line.
    DataFusionFilter filter(std::make_unique<klmultimedia::AudioFramePCMInt16Merger>(), 1);
    filter.Process(VoiceFrame(1));
    filter.Process(SenderStatus(1));
    EXPECT_EQ(log.CountContaining("DataFusionFilter: no output set"), 1u) << log.Text();
}

TEST(TapFilterTest, ObserversGetAClonePassedBeforeTheUnitGoesOn)
{
    FilterUnderTest<TapFilter> chain(std::make_shared<TapFilter>());
    // Kept in a variable so that the sink's pointer can be compared with it: equality proves that
    // the same object went on, not an equal copy.
    const DataPtr first = VoiceFrame(3);
    chain.filter->Process(first);
    ASSERT_EQ(chain.sink->Units().size(), 1u);
    EXPECT_EQ(chain.sink->Units()[0], first) << "without observers the unit itself goes on";

    std::vector<std::string> seen;
    std::vector<DataPtr> copies;
    auto observe = [&](const char* who)
    {
        // `who` is captured by value because it is a parameter of the outer lambda and is gone
        // once that returns; the rest refers to locals of the test.
        return [&, who](const DataPtr& copy)
        {
            // The sink's count at the time of the call records the order: "after 1" for the second
            // unit means it had not yet reached the sink.
            seen.push_back(who + std::string(" after ") +
                           std::to_string(chain.sink->Units().size()));
            copies.push_back(copy);
            // An observer may change its copy; the unit going on keeps its samples.
            dynamic_cast<AudioFrameMonoPCMInt16&>(*copy).GetSamples()[0] = -1;
        };
    };
    auto one = chain.filter->Connect(observe("one"));
    auto two = chain.filter->Connect(observe("two"));
    const DataPtr second = VoiceFrame(5);
    chain.filter->Process(second);
    EXPECT_EQ(seen, (std::vector<std::string>{"one after 1", "two after 1"}));
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0], second);
    EXPECT_EQ(copies[0]->GetTimeStamp(), second->GetTimeStamp());
    EXPECT_EQ(copies[0]->GetSequenceNumber(), 5);
    ASSERT_EQ(chain.sink->Units().size(), 2u);
    EXPECT_EQ(chain.sink->Units()[1], second);
    EXPECT_EQ(dynamic_cast<const AudioFrameMonoPCMInt16&>(*second).GetSamples()[0], 5);

    one.disconnect();
    chain.filter->Process(VoiceFrame(6));
    // Frame 6 adds one entry, from the observer still connected: two entries become three.
    EXPECT_EQ(seen.back(), "two after 2");
    EXPECT_EQ(seen.size(), 3u);
    two.disconnect();
    chain.filter->Process(SenderStatus(1));
    EXPECT_EQ(seen.size(), 3u);
    // The four are frames 3, 5 and 6 and the status, which passes although nobody observes it.
    EXPECT_EQ(chain.sink->Units().size(), 4u);

    // The unit that found no observer left does not keep a later one out.
    auto three = chain.filter->Connect(observe("three"));
    chain.filter->Process(VoiceFrame(7));
    EXPECT_EQ(seen.back(), "three after 4");
    EXPECT_EQ(seen.size(), 4u);
}

TEST(TapFilterTest, AUnitThatCannotBeClonedPassesUnobserved)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    FilterUnderTest<TapFilter> chain(std::make_shared<TapFilter>());
    int observed = 0;
    auto connection = chain.filter->Connect([&](const DataPtr&) { ++observed; });
    klmultimedia::DataTypeAudioFramePCM stereo;
    stereo.SetSamplesAndRate(480, 48000);
    stereo.SetChannels(2);
    // Two units of the same kind, so that the count of one log line below also covers the repeat.
    for (int i = 0; i < 2; ++i)
    {
        chain.filter->Process(std::make_shared<klmultimedia::AudioFramePCMInt16>(stereo));
    }
    // A mono frame can be cloned, so it accounts for the single observation and shows that the
    // observer stays connected after the failed copies.
    chain.filter->Process(VoiceFrame(1));
    EXPECT_EQ(chain.sink->Units().size(), 3u);
    EXPECT_EQ(observed, 1);
    EXPECT_EQ(log.CountContaining("TapFilter: units of kind 7 cannot be copied"), 1u) << log.Text();
}

}  // namespace
