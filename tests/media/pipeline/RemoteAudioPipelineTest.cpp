#include "media/audio/hub/CreateRemoteAudioPlayer.h"
#include "media/pipeline/RemoteAudioPipeline.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "media/audio/capture/ControlDataMuteChannel.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/codecs/IAudioCodec.h"
#include "tests/media/audio/AudioCaptureTestSupport.h"
#include "tests/media/remoteaudio/RemoteAudioTestSupport.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{

using klmultimedia::AudioFormat;
using klmultimedia::RemoteAudioPipeline;

struct RemotePipelineBench
{
    std::shared_ptr<MultimediaPipeline::ThreadPool> pool =
        MultimediaPipeline::ThreadPool::Create(1, L"RemoteAudioPipelineTest");
    std::shared_ptr<klmultimedia::PipelineFactory> factory =
        std::make_shared<klmultimedia::PipelineFactory>(pool, true);
    std::shared_ptr<MultimediaPipeline::Clock> clock = factory->CreateClock();
    kltest::CapturedUnits kept;
    std::vector<MultimediaPipeline::PipeInputPortPtr> released;

    std::unique_ptr<RemoteAudioPipeline> Make(const AudioFormat& format,
                                              const std::shared_ptr<klhelper::BCommand>& command)
    {
        auto pipeline = std::make_unique<RemoteAudioPipeline>(
            factory, clock, klmultimedia::RemoteAudioPlaybackFormat());
        pipeline->Init(format, command, kept.Port(),
                       [this](const MultimediaPipeline::PipeInputPortPtr& port)
                       { released.push_back(port); });
        return pipeline;
    }
};

MultimediaPipeline::DataPtr RemotePacketUnit(const klhelper::ByteArrayTuple& bytes,
                                             std::int32_t sequence)
{
    auto frame = std::make_shared<klmultimedia::AudioFrameEncoded>();
    frame->SetPayload(bytes);
    frame->SetSequenceNumber(sequence);
    return frame;
}

std::shared_ptr<klhelper::BCommand> RemoteOpusInitCommand(std::uint32_t frameSize,
                                                          std::uint32_t channels,
                                                          std::uint32_t rate,
                                                          std::uint32_t framesPerPacket)
{
    auto command = std::make_shared<klhelper::BCommand>(74);
    command->AddParamUInt(1, klmultimedia::IAudioCodec::kCodecTypeOpus);
    command->AddParamUInt(2, frameSize);
    command->AddParamUInt(3, channels);
    command->AddParamUInt(4, rate);
    command->AddParamUInt(5, framesPerPacket);
    return command;
}

// The packet length follows from the codec: frames per packet × samples per
// channel of a frame. Packets of 10, 20 and 40 ms, pushed as the playback
// asks for them, fill one second of 20-ms playback frames with the tone.
TEST(RemoteAudioPipelineTest, ThePacketLengthFollowsTheCodecsFramesPerPacket)
{
    for (const char* tool : {"sox", "python3"})
    {
        if (!kltest::ToolAvailable(tool))
        {
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
        }
    }
    kltest::TempDir folder;
    const auto tone = kltest::SynthesizeWithSox(
        folder.Path(), "tone", {"1", "sine", "500", "sine", "500"}, kltest::kRemoteRate, 2);
    ASSERT_TRUE(tone);
    for (const int framesPerPacket : {1, 2, 4})
    {
        SCOPED_TRACE(framesPerPacket);
        auto stream = kltest::MakeRemoteOpusStream(2, framesPerPacket);
        const auto packets = kltest::EncodeRemotePackets(stream, *tone);
        ASSERT_EQ(packets.size(), 100u / static_cast<unsigned>(framesPerPacket));
        RemotePipelineBench bench;
        const auto pipeline = bench.Make(AudioFormat(48000, 16, 2), stream.initCommand);
        ASSERT_TRUE(pipeline->HasInput());
        // 10-ms packets: two a tick; 40-ms packets: one every second tick.
        const int packetMs = 10 * framesPerPacket;
        int playedMs = 0;
        for (std::size_t index = 0; index < packets.size(); ++index)
        {
            pipeline->Push(RemotePacketUnit(packets[index], static_cast<std::int32_t>(index + 1)));
            for (int dueMs = static_cast<int>(index + 1) * packetMs; playedMs + 20 <= dueMs;
                 playedMs += 20)
            {
                bench.clock->Tick(1);
            }
        }
        // The sender stops after the last packet: the buffer plays out and
        // shuts instead of concealing on.
        pipeline->Push(std::make_shared<klmultimedia::ControlDataMuteChannel>(
            static_cast<std::int32_t>(packets.size())));
        bench.clock->Tick(10);
        EXPECT_EQ(bench.kept.Pattern().back(), '0');
        const auto samples = bench.kept.Samples();
        // One second, less the jitter buffer's start and what the reframe
        // filter keeps back.
        EXPECT_GE(samples.size(), 2u * 48000u * 8u / 10u);
        EXPECT_LE(samples.size(), 2u * 48000u);
        const auto output = kltest::AnalyseChannels(samples, 2, 48000, folder.Path(), 0.1);
        if (!output)
        {
            GTEST_SKIP() << "python3 with numpy is not installed";
        }
        EXPECT_NEAR((*output)[0].frequency, 500.0, 1.0);
        EXPECT_GT((*output)[0].snrDb, 25.0);
    }
}

// Init commands and stream formats a partner could send that describe no
// packet the chain can take: no chain, every unit dropped, no codec answer
// that would keep the player on, and the owner still told at the end.
TEST(RemoteAudioPipelineTest, WithoutAUsableCodecEveryUnitIsDropped)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<klhelper::BCommand> command;
        AudioFormat stream;
    };
    const AudioFormat stereo48k(48000, 16, 2);
    auto unknownType = RemoteOpusInitCommand(960, 2, 48000, 2);
    unknownType->AddParamUInt(1, 99);
    const Case cases[] = {
        {"unknown codec type", unknownType, stereo48k},
        {"no command", nullptr, stereo48k},
        {"frame size 0", RemoteOpusInitCommand(0, 2, 48000, 2), stereo48k},
        {"no frames per packet", RemoteOpusInitCommand(960, 2, 48000, 0), stereo48k},
        {"a packet of an hour", RemoteOpusInitCommand(960, 2, 48000, 360000), stereo48k},
        {"no channels", RemoteOpusInitCommand(960, 0, 48000, 2), stereo48k},
        // An hour of packet at the codec's rate, 43 ms at the stream's.
        {"a stream rate far above the codec's", RemoteOpusInitCommand(960, 2, 48000, 360000),
         AudioFormat(4000000000u, 16, 2)},
        {"a stream rate below the codec's", RemoteOpusInitCommand(960, 2, 48000, 2),
         AudioFormat(8000, 16, 2)},
        {"a mono stream of a stereo codec", RemoteOpusInitCommand(960, 2, 48000, 2),
         AudioFormat(48000, 16, 1)},
        // (2^23 + 1) × 512 samples wraps to 512 in 32 bits.
        {"samples per packet beyond 32 bits", RemoteOpusInitCommand(1024, 2, 48000, 8388609),
         stereo48k},
    };
    auto good = kltest::MakeRemoteOpusStream(2, 2);
    const auto packets = kltest::EncodeRemotePackets(good, std::vector<std::int16_t>(1920, 100));
    ASSERT_EQ(packets.size(), 1u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RemotePipelineBench bench;
        auto pipeline = bench.Make(c.stream, c.command);
        EXPECT_FALSE(pipeline->HasInput());
        for (std::int32_t sequence = 1; sequence <= 10; ++sequence)
        {
            pipeline->Push(RemotePacketUnit(packets[0], sequence));
            bench.clock->Tick(1);
        }
        EXPECT_TRUE(bench.kept.Units().empty());
        EXPECT_FALSE(pipeline->IsCodecCompatible(*good.initCommand));
        if (c.command)
        {
            EXPECT_FALSE(pipeline->IsCodecCompatible(*c.command));
        }
        pipeline.reset();
        ASSERT_EQ(bench.released.size(), 1u);
        EXPECT_EQ(bench.released[0], bench.kept.Port());
    }
}

// As the application runs it: an asynchronous factory, every stage after
// the first pipe and every clock on the pool's strands, ticks from another
// thread than the packets.
TEST(RemoteAudioPipelineTest, OnAnAsynchronousFactoryThePacketsPlayToo)
{
    const auto pool = MultimediaPipeline::ThreadPool::Create(2, L"RemoteAudioAsyncTest");
    const auto factory = std::make_shared<klmultimedia::PipelineFactory>(pool, false);
    const auto clock = factory->CreateClock();
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<MultimediaPipeline::DataPtr> units;
    const auto port = std::make_shared<MultimediaPipeline::PipeInputPort>(
        [&](const MultimediaPipeline::DataPtr& unit)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            units.push_back(unit);
            arrived.notify_all();
        });
    auto stream = kltest::MakeRemoteOpusStream(2, 2);
    std::vector<std::int16_t> tone(2 * 48000);
    for (std::size_t i = 0; i < tone.size(); ++i)
    {
        tone[i] = static_cast<std::int16_t>(((i / 2) % 96) * 300);  // a 500-Hz sawtooth
    }
    const auto packets = kltest::EncodeRemotePackets(stream, tone);
    ASSERT_EQ(packets.size(), 50u);
    int releases = 0;
    auto pipeline = std::make_unique<RemoteAudioPipeline>(
        factory, clock, klmultimedia::RemoteAudioPlaybackFormat());
    pipeline->Init(AudioFormat(48000, 16, 2), stream.initCommand, port,
                   [&releases](const MultimediaPipeline::PipeInputPortPtr&) { ++releases; });
    ASSERT_TRUE(pipeline->HasInput());

    // The ticker goes on until enough frames came out: whichever thread
    // runs first, the jitter buffer starts streaming and then fills every
    // tick (concealing when it runs dry).
    std::atomic<bool> enough{false};
    std::thread ticker(
        [&clock, &enough]
        {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!enough && std::chrono::steady_clock::now() < limit)
            {
                clock->Tick(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    for (std::size_t index = 0; index < packets.size(); ++index)
    {
        pipeline->Push(RemotePacketUnit(packets[index], static_cast<std::int32_t>(index + 1)));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::size_t frames = 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait_for(lock, std::chrono::seconds(10),
                         [&]
                         {
                             frames = 0;
                             for (const auto& unit : units)
                             {
                                 frames += unit->GetKind() == MultimediaPipeline::DataKindPCMFrame;
                             }
                             return frames >= 20;
                         });
    }
    enough = true;
    ticker.join();
    EXPECT_GE(frames, 20u);
    pipeline.reset();
    EXPECT_EQ(releases, 1);
    pool->StopThreads();
    const std::lock_guard<std::mutex> lock(mutex);
    for (const auto& unit : units)
    {
        const auto* frame = dynamic_cast<const klmultimedia::AudioFramePCMInt16*>(unit.get());
        if (frame)
        {
            EXPECT_EQ(frame->GetSampleCount(), 1920);
        }
        else
        {
            EXPECT_EQ(unit->GetKind(), MultimediaPipeline::DataKindSenderStatus);
        }
    }
}

TEST(RemoteAudioPipelineTest, APipelineNeverInitialisedTellsNobody)
{
    RemotePipelineBench bench;
    {
        RemoteAudioPipeline pipeline(bench.factory, bench.clock,
                                     klmultimedia::RemoteAudioPlaybackFormat());
        pipeline.Push(RemotePacketUnit(klhelper::ByteArrayTuple::Allocate(4), 1));
        EXPECT_FALSE(pipeline.IsCodecCompatible(*kltest::MakeRemoteOpusStream(2, 2).initCommand));
    }
    EXPECT_TRUE(bench.released.empty());
}

}  // namespace
