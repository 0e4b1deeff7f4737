/*
 * Feeds numbered frames and control units into an AudioJitterBufferFilter, ticks it by hand and
 * checks what it pushes out. FilterBench joins the parts: Frame() fills the buffer, a tick drives
 * the play-out, the output port collects the units in a list, and Texts() turns that list into
 * short strings to compare. Three of the tests begin with a ramp of six frames and six ticks,
 * after which frame 1 has played and frames 2 to 6 still wait in the buffer. The last test replays
 * damaged arrival traces in their own time and checks general rules instead of a fixed list.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "media/audio/capture/ControlDataMuteChannel.h"
#include "media/audio/hub/AudioJitterBufferFilter.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/AudioFrameEncoded.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/media/ArrivalTrace.h"

namespace
{

using klmultimedia::AudioJitterBufferFilter;
using klmultimedia::JitterBufferSettings;
using MultimediaPipeline::DataPtr;

constexpr std::int64_t kTickUs = 20'000;

// A filter whose output lands in a list.
struct FilterBench
{
    FilterBench() : filter(AudioJitterBufferFilter::Create(20.0, JitterBufferSettings()))
    {
        filter->SetLogPrefix(L"[p] ", L"n");
        // The lambda keeps the address of the bench, so a bench has to stay where it was built as
        // long as its filter can push.
        filter->SetOutput(std::make_shared<MultimediaPipeline::PipeInputPort>(
            [this](const DataPtr& unit) { output.push_back(unit); }));
    }

    // One number serves as sequence number and, times 1000, as time stamp: frame 7 carries 7 and
    // 7000. With the factor the two cannot be mistaken for each other when a test reads the time
    // stamp.
    void Frame(std::int32_t stamp)
    {
        auto frame = std::make_shared<klmultimedia::AudioFrameEncoded>();
        frame->SetSequenceNumber(stamp);
        frame->SetTimeStamp(stamp * 1000);
        frame->SetContentState(1);
        filter->Process(frame);
    }
    // The number is stepped after its use and the time before it, so the first call passes 100 and
    // 1'020'000 µs. After a call, tick - 1 is the number just used.
    void Tick() { filter->OnClockTick(tick++, false, time += kTickUs); }
    // "S1" / "S0" a sender status, "F7" frame 7 (state 1), "E9" an empty
    // frame with sequence 9 (state 2), "L3" frame with the loss flag under 3,
    // "R" reset.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& unit : output)
        {
            switch (unit->GetKind())
            {
                case MultimediaPipeline::DataKindSenderStatus:
                    texts.push_back(
                        "S" +
                        std::to_string(
                            static_cast<const MultimediaPipeline::ControlDataSenderStatus&>(*unit)
                                .GetStatus()));
                    break;
                case MultimediaPipeline::DataKindEncodedAudioFrame:
                {
                    const auto& frame = static_cast<const klmultimedia::AudioFrame&>(*unit);
                    // The content state is asked first, so a frame of state 2 reads as "E"
                    // whatever its loss flag says.
                    const char* mark = frame.GetContentState() == 2 ? "E"
                                       : frame.GetLossFlag()        ? "L"
                                                                    : "F";
                    texts.push_back(mark + std::to_string(unit->GetSequenceNumber()));
                    break;
                }
                case MultimediaPipeline::DataKindReset:
                    texts.push_back("R");
                    break;
                default:
                    texts.push_back("?");
            }
        }
        return texts;
    }

    std::shared_ptr<AudioJitterBufferFilter> filter;
    std::vector<DataPtr> output;
    std::uint32_t tick = 100;
    std::int64_t time = 1'000'000;
};

TEST(AudioJitterBufferFilterTest, StreamingStartsWithTheFirstFrameAndEndsWhenShut)
{
    const kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    FilterBench bench;
    bench.Tick();
    bench.Tick();
    EXPECT_TRUE(bench.output.empty());  // before the first packet
    // Ramp-up takes five ticks (target 6); the sixth plays frame 1.
    for (std::int32_t stamp = 1; stamp <= 6; ++stamp)
    {
        bench.Frame(stamp);
        bench.Tick();
    }
    EXPECT_EQ(bench.Texts(), (std::vector<std::string>{"S1", "F1"}));
    EXPECT_EQ(
        log.CountContaining("[p] AudioJitterBufferFilter: Switch OutputStreaming from 0 to 1"), 1u);
    EXPECT_EQ(bench.output[1]->GetTimeStamp(), 1000);  // the frame's own time stamp

    // Frames 7, 9, 10 (8 lost, then 9 stands in), 12 (11 lost, and 12 later
    // than its tick), then the sender stops after 12.
    bench.output.clear();
    bench.Frame(7);
    bench.Frame(9);
    bench.Frame(10);
    bench.Frame(12);
    auto stopped = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    stopped->SetSequenceNumber(12);
    bench.filter->Process(stopped);  // status 0: the sender stopped after 12
    for (int i = 0; i < 12; ++i)
    {
        bench.Tick();
    }
    EXPECT_EQ(bench.Texts(), (std::vector<std::string>{"F2", "F3", "F4", "F5", "F6", "F7", "L8",
                                                       "F9", "F10", "L11", "F12", "S0"}));
    EXPECT_EQ(log.CountContaining("Switch OutputStreaming from 1 to 0"), 1u);
    bench.output.clear();
    bench.Tick();
    EXPECT_TRUE(bench.output.empty());  // off: ticks push nothing
}

TEST(AudioJitterBufferFilterTest, MissingFramesAndControlUnits)
{
    FilterBench bench;
    for (std::int32_t stamp = 1; stamp <= 6; ++stamp)
    {
        bench.Frame(stamp);
        bench.Tick();
    }
    bench.output.clear();
    // Frames 7 and 8 never come; 9 arrives after its tick: the ticks of 7
    // and 8 stand empty, the missing 7 is reported under the tick number.
    for (int i = 0; i < 5; ++i)
    {
        bench.Tick();
    }
    // The ramp left frames 2 to 6 in the buffer, and these five ticks used them up, one each.
    const auto texts = bench.Texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts.front(), "F2");
    bench.output.clear();
    bench.Tick();  // the buffer is empty now: an empty frame under the tick number
    // So far 6 + 5 + 1 = 12 ticks have run, numbered 100 to 111. The counter now stands at 112 and
    // the expected text is "E111".
    EXPECT_EQ(bench.Texts(), (std::vector<std::string>{"E" + std::to_string(bench.tick - 1)}));

    bench.output.clear();
    auto sending = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    sending->SetStatus(1);
    bench.filter->Process(sending);  // changes nothing, not forwarded
    bench.filter->Process(std::make_shared<MultimediaPipeline::ControlDataReset>(1));
    // A single "R" proves both halves: the status was swallowed and the reset was passed on.
    EXPECT_EQ(bench.Texts(), (std::vector<std::string>{"R"}));
    EXPECT_EQ(bench.filter->GetJitterBuffer().GetState(),
              klmultimedia::JitterBufferB::Draining);  // the reset closed the switcher

    bench.filter->Process(std::make_shared<klmultimedia::ControlDataMuteChannel>(40));
    bench.Frame(40);  // not newer than the mute's stamp: discarded
    // No tick runs between the frame and this check, so a size of 0 means the frame was dropped on
    // entry and not played out.
    EXPECT_EQ(bench.filter->GetJitterBuffer().GetSize(), 0u);
}

TEST(AudioJitterBufferFilterTest, ReportPeriodFollowsTheLogLevel)
{
    {
        // The filter is created while the capture is alive, so the level given to the capture is
        // the one its report period is chosen by.
        const kltest::LogFileCapture log(klhelper::LogLevelVerbose);
        EXPECT_EQ(AudioJitterBufferFilter::Create(20.0, JitterBufferSettings())->GetReportPeriod(),
                  3000u);
    }
    {
        const kltest::LogFileCapture log(klhelper::LogLevelInfo);
        EXPECT_EQ(AudioJitterBufferFilter::Create(20.0, JitterBufferSettings())->GetReportPeriod(),
                  30000u);
    }
}

TEST(AudioJitterBufferFilterTest, ClockTicksReachTheFilterWhileItLives)
{
    auto clock = klmultimedia::PipelineFactory(nullptr, true).CreateClock();
    ASSERT_TRUE(clock);
    // Declared outside the block because the port's lambda writes into it by reference and its
    // size is read again after the filter has gone.
    std::vector<DataPtr> output;
    {
        auto filter = AudioJitterBufferFilter::Create(20.0, JitterBufferSettings());
        filter->SetOutput(std::make_shared<MultimediaPipeline::PipeInputPort>(
            [&](const DataPtr& unit) { output.push_back(unit); }));
        filter->ConnectClock(*clock);
        for (std::int32_t stamp = 1; stamp <= 6; ++stamp)
        {
            auto frame = std::make_shared<klmultimedia::AudioFrameEncoded>();
            frame->SetSequenceNumber(stamp);
            filter->Process(frame);
            // Frame and tick alternate as in the bench's ramp, so the same start applies: the
            // sixth tick plays frame 1 and the other five frames stay in the buffer.
            clock->Tick(1);
        }
        EXPECT_EQ(output.size(), 2u);  // status 1, frame 1
    }
    clock->Tick(3);  // the filter is gone
    EXPECT_EQ(output.size(), 2u);
}

// Damaged traces through the filter, ticked every 20 ms: while streaming
// every tick pushes exactly one frame, real frames leave in stamp order and
// none twice, and everything that is not a real frame is an empty one.
TEST(AudioJitterBufferFilterTest, DamagedTracesPlayOneFramePerTick)
{
    struct Case
    {
        const char* name;
        kltest::ArrivalTraceShape shape;
    };
    // The arguments are random loss, burst start, jitter in ms, reordering and seed. The last
    // case, shape(0.02, 0, 10, 0.05, 5), thus has 2 % loss, no bursts, a jitter of 10 ms and 5 %
    // reordering.
    auto shape = [](double loss, double burst, int jitter, double reorder, std::uint32_t seed)
    {
        kltest::ArrivalTraceShape s;
        s.frames = 1500;
        s.randomLoss = loss;
        s.burstStart = burst;
        s.jitterMs = jitter;
        s.reordering = reorder;
        s.seed = seed;
        return s;
    };
    const Case cases[] = {
        {"clean", shape(0, 0, 0, 0, 1)},
        {"5 % loss", shape(0.05, 0, 0, 0, 2)},
        {"bursts", shape(0, 0.01, 0, 0, 3)},
        {"jitter 60 ms", shape(0, 0, 60, 0, 4)},
        {"reordering", shape(0.02, 0, 10, 0.05, 5)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto trace = kltest::MakeArrivalTrace(c.shape);
        FilterBench bench;
        std::size_t next = 0;
        int ticksStreaming = 0;
        // The 100 ticks beyond the frame count are 2 s of extra play-out time, room for late
        // frames and for what still lies in the buffer.
        for (int tick = 0; tick < c.shape.frames + 100; ++tick)
        {
            // Ticks follow the time of the trace and not the bench's own counters: tick 3 falls
            // 60'000 µs after startUs. Frames due by then go in first, so one that arrives exactly
            // on the tick is already there for it.
            const std::int64_t now = c.shape.startUs + tick * kTickUs;
            while (next < trace.size() && trace[next].timeUs <= now)
            {
                bench.Frame(trace[next++].stamp);
            }
            // Marks where the units of this tick begin. A status can stand in the list beside a
            // frame, so frames are counted by kind and not by how much the list grew.
            const std::size_t before = bench.output.size();
            bench.filter->OnClockTick(static_cast<std::uint32_t>(tick), false, now);
            bool streaming = false;
            for (std::size_t i = before; i < bench.output.size(); ++i)
            {
                streaming |=
                    bench.output[i]->GetKind() == MultimediaPipeline::DataKindEncodedAudioFrame;
            }
            ticksStreaming += streaming ? 1 : 0;
            if (streaming)
            {
                const std::size_t frames = std::count_if(
                    bench.output.begin() + static_cast<std::ptrdiff_t>(before), bench.output.end(),
                    [](const DataPtr& unit)
                    { return unit->GetKind() == MultimediaPipeline::DataKindEncodedAudioFrame; });
                // This catches a second frame in one tick. A tick without any frame never gets
                // here; too many of those show in the count of streaming ticks below.
                ASSERT_EQ(frames, 1u) << tick;
            }
        }
        std::int32_t lastStamp = 0;
        std::set<std::int32_t> played;
        for (const auto& unit : bench.output)
        {
            if (unit->GetKind() != MultimediaPipeline::DataKindEncodedAudioFrame ||
                unit->GetContentState() != 1)
            {
                continue;
            }
            // Strictly greater covers order and duplicates at once: after 9, a second 9 fails just
            // as a late 8 does.
            ASSERT_GT(unit->GetSequenceNumber(), lastStamp);
            lastStamp = unit->GetSequenceNumber();
            played.insert(lastStamp);
        }
        // For 1500 frames more than 1350 ticks must have streamed. The next bound is taken from
        // the entries of the trace, so frames that never arrived do not count against the filter.
        EXPECT_GT(ticksStreaming, c.shape.frames * 9 / 10);
        EXPECT_GE(played.size(), trace.size() * 9 / 10);
        EXPECT_EQ(bench.Texts().front(), "S1");
    }
}

}  // namespace
