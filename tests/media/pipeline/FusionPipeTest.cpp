/*
 * Exercises the pipe that merges several input ports into one stream of bundles, and the factory
 * that creates it. Units pushed into a port wait in that port's queue; a bundle goes out once
 * every streaming input has one at its head, and status units tell the filter when the output
 * starts or stops streaming. The tests push a fixed script of statuses and frames, wait for a
 * known number of units at a recording filter, since delivery happens on pool threads, and then
 * check the sequence unit by unit.
 */
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors/CException.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/stages/FusionPipe.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "media/pipeline/units/FusionData.h"
#include "tests/media/pipeline/RecordingFilter.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using namespace MultimediaPipeline;

// A control unit that is neither a sender status nor an end of stream.
class OtherControl : public ControlData
{
public:
    // Shares its kind number with the mute unit without being of that class, which makes it a
    // control unit the pipe has no special treatment for.
    int GetKind() const override { return DataKindMuteChannel; }
    Data* Clone() const override { return new OtherControl; }
    Data* CreateEmpty() const override { return new OtherControl; }
};

// Tests that tell frames apart by identity or time stamp leave the number at 0; the queue test
// needs it to see which frame was lost.
DataPtr Frame(std::int64_t timeStamp, int number = 0)
{
    auto frame = std::make_shared<klmultimedia::AudioFrameMonoPCMInt16>(16000, 160);
    frame->SetTimeStamp(timeStamp);
    frame->SetSequenceNumber(number);
    return frame;
}

DataPtr Status(int status)
{
    auto unit = std::make_shared<ControlDataSenderStatus>();
    unit->SetStatus(status);
    return unit;
}

// The kind is tested again for the result because EXPECT_EQ only records a failure and goes on.
// Another kind yields -1, which matches no status used here, and the static_cast is not reached.
int StatusOf(const DataPtr& unit)
{
    EXPECT_EQ(unit->GetKind(), DataKindSenderStatus);
    return unit->GetKind() == DataKindSenderStatus
               ? static_cast<const ControlDataSenderStatus&>(*unit).GetStatus()
               : -1;
}

// The reference points into the unit, so the caller has to keep the unit alive while reading the
// items; the tests do so through their vector of units.
const FusionData::Items& ItemsOf(const DataPtr& unit)
{
    EXPECT_EQ(unit->GetKind(), DataKindFusion);
    return static_cast<const FusionData&>(*unit).GetItems();
}

class FusionPipeTest : public ::testing::Test
{
protected:
    FusionPipeTest()
        : m_pool(ThreadPool::Create(2, L"Fusion")),
          m_factory(m_pool, false),
          m_pipe(m_factory.CreateFusionPipe()),
          m_filter(std::make_shared<RecordingFilter>())
    {
        // The filter is set before a test obtains its first port, so nothing is pushed while the
        // pipe has no receiver.
        m_pipe->SetFilter(m_filter);
        m_pipe->SetLogPrefix(L"Mix");
    }

    using RecordingFilter = kltest::RecordingFilter;

    // Members are initialised in this order and depend on it: the factory takes the pool, and the
    // pipe comes from the factory. Destruction runs backwards, so the fixture's hold on the pool
    // goes last.
    std::shared_ptr<ThreadPool> m_pool;
    klmultimedia::PipelineFactory m_factory;
    std::shared_ptr<FusionPipe> m_pipe;
    std::shared_ptr<RecordingFilter> m_filter;
};

TEST_F(FusionPipeTest, BundlesWaitForEveryStreamingInputAndTakeSilentOnesAlong)
{
    const kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    // A name of its own: the pipes of earlier tests log on their pools' threads
    // until those stop, which may be after their tests ended.
    m_pipe->SetLogPrefix(L"Bundles");
    auto first = m_pipe->GetInputPort();
    auto second = m_pipe->GetInputPort();
    auto silent = m_pipe->GetInputPort();
    const DataPtr fromSilent = Frame(200);
    const DataPtr fromFirst = Frame(300);
    const DataPtr fromSecond = Frame(100);
    // This input never sends a status, so no bundle waits for it. Its frame is taken along because
    // it is already queued when the other two are ready.
    silent->Push(fromSilent);
    first->Push(Status(1));
    second->Push(Status(1));
    first->Push(fromFirst);
    second->Push(fromSecond);

    const auto units = m_filter->WaitForUnits(2);
    ASSERT_EQ(units.size(), 2u) << "one switch, then one bundle";
    EXPECT_EQ(StatusOf(units[0]), 1);
    // Members stand in the order the ports were obtained, not in push order: the silent input's
    // frame was pushed first and comes last.
    EXPECT_EQ(ItemsOf(units[1]), (FusionData::Items{fromFirst, fromSecond, fromSilent}));
    // The bundle takes the smallest time stamp of its members, here 100 out of 300, 100 and 200.
    EXPECT_EQ(units[1]->GetTimeStamp(), 100);
    EXPECT_EQ(units[1]->GetSequenceNumber(), 0);
    EXPECT_TRUE(log.WaitForLine("BundlesFusionPipe: Switch OutputStreaming to 1"));
    EXPECT_EQ(log.CountContaining("BundlesFusionPipe: Switch OutputStreaming"), 1u);
}

TEST_F(FusionPipeTest, TheOutputFallsSilentWithTheLastStreamingInputAndSaysSoAgain)
{
    auto first = m_pipe->GetInputPort();
    auto second = m_pipe->GetInputPort();
    // A status waits in its queue, like media, while a streaming input is
    // empty: the frames let each status reach the head in turn.
    first->Push(Status(1));   // the first streaming input: status 1
    second->Push(Status(1));  // another: nothing
    first->Push(Frame(1));
    second->Push(Frame(2));   // a bundle
    first->Push(Status(0));   // the second still streams: nothing
    second->Push(Status(0));  // the last: status 0
    first->Push(Status(0));   // none streams: status 0 again
    first->Push(Status(1));
    // Eight pushes come out as five units: the second input's status 1 and the first input's
    // status 0 change nothing for the output, and the two frames share one bundle.
    const auto units = m_filter->WaitForUnits(5);
    ASSERT_EQ(units.size(), 5u);
    EXPECT_EQ(StatusOf(units[0]), 1);
    EXPECT_EQ(ItemsOf(units[1]).size(), 2u);
    EXPECT_EQ(StatusOf(units[2]), 0);
    EXPECT_EQ(StatusOf(units[3]), 0);
    EXPECT_EQ(StatusOf(units[4]), 1);
}

TEST_F(FusionPipeTest, AQueueKeepsItsNewestUnitsWhileTheOutputIsSilent)
{
    auto waiting = m_pipe->GetInputPort();
    auto streaming = m_pipe->GetInputPort();
    // One frame more than the queue holds. Numbering starts at 1, so the overflow pushes out
    // number 1 and leaves number 2 as the oldest.
    for (int number = 1; number <= static_cast<int>(FusionPipe::kQueueCapacity) + 1; ++number)
    {
        waiting->Push(Frame(number, number));
    }
    // The status starts the output, and the frame after it completes the bundle. The waiting input
    // never streams, yet its oldest queued frame goes along.
    streaming->Push(Status(1));
    streaming->Push(Frame(1000));
    const auto units = m_filter->WaitForUnits(2);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(StatusOf(units[0]), 1);
    ASSERT_EQ(ItemsOf(units[1]).size(), 2u);
    EXPECT_EQ(ItemsOf(units[1])[0]->GetSequenceNumber(), 2) << "the oldest unit was lost";
}

TEST_F(FusionPipeTest, ControlUnitsAtTheHeadsAreTakenOutOfTheBundle)
{
    auto port = m_pipe->GetInputPort();
    port->Push(Status(1));
    port->Push(std::make_shared<ControlDataEndOfStream>());
    port->Push(std::make_shared<OtherControl>());
    port->Push(std::make_shared<ControlDataReset>());  // ignored at the port
    const DataPtr frame = Frame(5);
    port->Push(frame);
    const auto units = m_filter->WaitForUnits(3);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(StatusOf(units[0]), 1);
    EXPECT_TRUE(ItemsOf(units[1]).empty()) << "the other control unit is dropped";
    // With no member to lower it, the minimum over the time stamps stays at the largest 64-bit
    // value.
    EXPECT_EQ(units[1]->GetTimeStamp(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ItemsOf(units[2]), (FusionData::Items{frame}));
    // Bundles are numbered from 0 and the empty one counts, so the bundle with the frame is number
    // 1.
    EXPECT_EQ(units[2]->GetSequenceNumber(), 1);
}

TEST_F(FusionPipeTest, RemovingTheLastStreamingInputSilencesTheOutput)
{
    auto kept = m_pipe->GetInputPort();
    auto removed = m_pipe->GetInputPort();
    removed->Push(Status(1));
    removed->Push(Frame(1));
    m_pipe->RemoveInput(removed);
    removed->Push(Frame(2));  // after the removal: dropped
    // The removal already reported status 0, and this push brings a second one. Being last, it
    // also shows that the dropped frame produced no unit in between.
    kept->Push(Status(0));
    const auto units = m_filter->WaitForUnits(4);
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(StatusOf(units[0]), 1);
    EXPECT_EQ(ItemsOf(units[1]).size(), 1u);
    EXPECT_EQ(StatusOf(units[2]), 0);
    EXPECT_EQ(StatusOf(units[3]), 0);
}

TEST(PipelineFactoryTest, SaysWhetherItsPipesAndClocksAreAsynchronous)
{
    // The capture has to exist before the factories, since it is their construction that writes
    // the two lines.
    const kltest::LogFileCapture log(klhelper::LogLevelInfo);
    auto pool = ThreadPool::Create(1, L"Factory");
    const klmultimedia::PipelineFactory async(pool, false);
    const klmultimedia::PipelineFactory sync(pool, true);
    EXPECT_TRUE(log.Contains("VoIP: using pipeline factory async = 1"));
    EXPECT_TRUE(log.Contains("VoIP: using pipeline factory async = 0"));
    EXPECT_TRUE(async.CreateStrand());
    // Asking for a strand without a pool gives null, whereas asking for an asynchronous pipe
    // throws.
    EXPECT_FALSE(klmultimedia::PipelineFactory(nullptr, false).CreateStrand());
    // Without a pool nothing asynchronous can be made.
    EXPECT_THROW(klmultimedia::PipelineFactory(nullptr, false).CreateFusionPipe(),
                 klhelper::CException);
    EXPECT_THROW(klmultimedia::PipelineFactory(nullptr, false).CreatePipe(), klhelper::CException);
    // A synchronous pipe runs its filter in the pushing thread and so needs no pool.
    EXPECT_TRUE(klmultimedia::PipelineFactory(nullptr, true).CreatePipe());
}

}  // namespace
