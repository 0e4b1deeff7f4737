#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/io/IOStrand.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/stages/DistributionPipe.h"
#include "media/pipeline/stages/FilterOutput.h"
#include "media/pipeline/stages/FusionPipe.h"
#include "media/pipeline/stages/IPipe.h"
#include "media/pipeline/stages/ShuttingPipe.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "tests/media/pipeline/RecordingFilter.h"

namespace
{

using namespace MultimediaPipeline;

// How many probes the current thread is inside: a unit that reaches the end
// of a chain while the chain's probes still run went through every stage
// between without a hand-over to another handler.
thread_local int t_streamProbeDepth = 0;

// A stage on the stream's strand: passes each unit on, and notes whether it
// ran on the strand.
class StreamProbeFilter : public IFilter
{
public:
    explicit StreamProbeFilter(std::shared_ptr<klhelper::IOStrand> strand)
        : m_strand(std::move(strand))
    {
    }
    void Process(const DataPtr& unit) override
    {
        if (!m_strand->RunningInThisThread())
        {
            m_offStrand = true;
        }
        ++t_streamProbeDepth;
        m_output.Push(unit);
        --t_streamProbeDepth;
    }
    void SetOutput(const PipeInputPortPtr& output) override { m_output.Set(output); }
    void Reset() override {}
    bool OffStrand() const { return m_offStrand; }

private:
    std::shared_ptr<klhelper::IOStrand> m_strand;
    FilterOutput m_output{L"StreamProbeFilter"};
    std::atomic<bool> m_offStrand{false};
};

// The end of a chain: records each unit and the fewest probes that were
// still on the stack of its thread when one arrived.
class StreamEndFilter : public kltest::RecordingFilter
{
public:
    void Process(const DataPtr& unit) override
    {
        int least = m_leastDepth.load();
        while (t_streamProbeDepth < least &&
               !m_leastDepth.compare_exchange_weak(least, t_streamProbeDepth))
        {
        }
        RecordingFilter::Process(unit);
    }
    int LeastDepth() const { return m_leastDepth; }

private:
    std::atomic<int> m_leastDepth{1000};
};

DataPtr StreamStatus(int status)
{
    auto unit = std::make_shared<ControlDataSenderStatus>();
    unit->SetStatus(status);
    return unit;
}

DataPtr StreamFrame(int number)
{
    auto frame = std::make_shared<klmultimedia::AudioFrameMonoPCMInt16>(16000, 160);
    frame->SetSequenceNumber(number);
    frame->SetTimeStamp(number * 10);
    return frame;
}

PipeInputPortPtr StreamPortInto(const std::shared_ptr<IFilter>& filter)
{
    return std::make_shared<PipeInputPort>([filter](const DataPtr& unit)
                                           { filter->Process(unit); });
}

// A stream's stages made on its strand: the pipe into the strand hands each
// unit over once, and the shutting pipe, the distribution (to both outputs)
// and the fusion after it run the unit through at once, on that strand,
// while the first stage's handler still runs. A factory without a pool or a
// synchronous one has no stream strand.
TEST(StreamStrandTest, StagesOnTheStreamsStrandFollowWithoutAHandOver)
{
    EXPECT_EQ(nullptr, klmultimedia::PipelineFactory(nullptr, false).StreamStrand());
    auto pool = ThreadPool::Create(2, L"Stream");
    EXPECT_EQ(nullptr, klmultimedia::PipelineFactory(pool, true).StreamStrand());
    klmultimedia::PipelineFactory factory(pool, false);
    const auto strand = factory.StreamStrand();
    ASSERT_NE(nullptr, strand);

    const auto entry = factory.CreateStreamPipe();
    const auto probe = std::make_shared<StreamProbeFilter>(strand);
    const auto shutting = factory.CreateShuttingPipe(strand);
    const auto distribution = factory.CreateDistributionPipe(strand);
    const auto fusion = factory.CreateFusionPipe(true);
    const auto direct = std::make_shared<StreamEndFilter>();
    const auto fused = std::make_shared<StreamEndFilter>();
    entry->SetFilter(probe);
    probe->SetOutput(shutting->GetInputPort());
    const auto afterShutting = std::make_shared<StreamProbeFilter>(strand);
    shutting->SetFilter(afterShutting);
    afterShutting->SetOutput(distribution->GetInputPort());
    distribution->AddOutput(StreamPortInto(direct));
    distribution->AddOutput(fusion->GetInputPort());
    fusion->SetFilter(fused);
    shutting->SetShut(false);
    ASSERT_TRUE(pool->WaitUntilIdle(std::chrono::seconds(10)));

    const auto input = entry->GetInputPort();
    input->Push(StreamStatus(1));
    constexpr int kFrames = 20;
    for (int number = 0; number < kFrames; ++number)
    {
        input->Push(StreamFrame(number));
    }
    const auto units = direct->WaitForUnits(kFrames + 1);
    ASSERT_EQ(std::size_t{kFrames + 1}, units.size());
    for (int number = 0; number < kFrames; ++number)
    {
        EXPECT_EQ(number, units[number + 1]->GetSequenceNumber());
    }
    // The fusion's own status, then one bundle per frame.
    EXPECT_EQ(std::size_t{kFrames + 1}, fused->WaitForUnits(kFrames + 1).size());
    EXPECT_FALSE(probe->OffStrand());
    EXPECT_FALSE(afterShutting->OffStrand());
    // Both probes (before and after the shutting pipe) were still running.
    EXPECT_EQ(2, direct->LeastDepth());
    EXPECT_EQ(2, fused->LeastDepth());
    for (const auto& thread : direct->Threads())
    {
        EXPECT_NE(std::this_thread::get_id(), thread);
    }
}

// Without a strand of their own owner, the distribution's outputs each run
// on a strand of their own, after a hand-over, as before.
TEST(StreamStrandTest, ADistributionWithoutAStreamStrandHandsEachOutputOver)
{
    auto pool = ThreadPool::Create(2, L"Stream");
    klmultimedia::PipelineFactory factory(pool, false);
    const auto entry = factory.CreateStreamPipe();
    const auto probe = std::make_shared<StreamProbeFilter>(factory.StreamStrand());
    const auto distribution = factory.CreateDistributionPipe();
    const auto output = std::make_shared<StreamEndFilter>();
    entry->SetFilter(probe);
    probe->SetOutput(distribution->GetInputPort());
    distribution->AddOutput(StreamPortInto(output));
    ASSERT_TRUE(pool->WaitUntilIdle(std::chrono::seconds(10)));
    entry->GetInputPort()->Push(StreamFrame(1));
    ASSERT_EQ(1u, output->WaitForUnits(1).size());
    EXPECT_EQ(0, output->LeastDepth());
}

}  // namespace
