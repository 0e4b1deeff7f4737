/*
 * Checks how a player for a remote audio stream is picked and built from an options record, and
 * what the pipeline player does to the sound. RemotePlaybackSide fills such a record with a
 * synchronous factory, a clock that moves only when the test ticks it, and callbacks that hand out
 * a capturing port and note its release. The tests cover copying the record, then choosing,
 * replacing and releasing a player, then a whole run: a synthesized tone is encoded, fed in packet
 * by packet, captured at the port and compared with the input by frequency, level and noise.
 */
#include "media/audio/hub/CreateRemoteAudioPlayer.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/remoteaudio/CRemoteAudioPlayer.h"
#include "media/remoteaudio/IRemoteAudioPlayer.h"
#include "media/voip/RemoteAudioReceiverToPipelineAdapter.h"
#include "tests/media/audio/AudioCaptureTestSupport.h"
#include "tests/media/remoteaudio/RemoteAudioTestSupport.h"
#include "tests/support/IoWorkerDrain.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{

using klmultimedia::AudioFormat;
using klmultimedia::CreateRemoteAudioPlayer;
using klmultimedia::RemoteAudioReceiverOptions;

// The receiving side of the application as the pipeline player needs it: a
// synchronous factory, a playback clock the test steps and the port the
// frames go to.
struct RemotePlaybackSide
{
    // Goes last: the released pool stops on the core I/O worker and logs
    // it there; that is over before the test ends.
    struct PoolStopAwaited
    {
        // Members are destroyed in reverse order of declaration, so being declared first makes
        // this destructor run after the pool, factory and clock members are gone.
        ~PoolStopAwaited() { EXPECT_TRUE(kltest::WaitForIoWorker()); }
    } poolStopAwaited;

    // Both callbacks capture this, so a side must stay where it was built and outlive each player
    // made from its options. The tests declare the player after the side, so the player goes first
    // and can still report its port to a live list.
    RemotePlaybackSide()
    {
        options.pipelineFactory = factory;
        options.playbackClock = clock;
        options.outputPortProvider = [this] { return kept.Port(); };
        options.releaseCallback = [this](const MultimediaPipeline::PipeInputPortPtr& port)
        { released.push_back(port); };
    }

    // The order of these members matters: the factory is built from the pool and the clock from
    // the factory. The flag true makes the factory synchronous, so the test needs no waiting after
    // a tick.
    std::shared_ptr<MultimediaPipeline::ThreadPool> pool =
        MultimediaPipeline::ThreadPool::Create(1, L"RemoteAudioTest");
    std::shared_ptr<klmultimedia::PipelineFactory> factory =
        std::make_shared<klmultimedia::PipelineFactory>(pool, true);
    std::shared_ptr<MultimediaPipeline::Clock> clock = factory->CreateClock();
    kltest::CapturedUnits kept;
    std::vector<MultimediaPipeline::PipeInputPortPtr> released;
    RemoteAudioReceiverOptions options;
};

// Copying is not memberwise here: when the source has no factory, the copy drops the other fields
// too. Assignment and copy construction are checked separately because each has to keep this rule.
TEST(RemoteAudioReceiverOptionsTest, ACopyOfARecordWithoutFactoryIsCleared)
{
    RemotePlaybackSide side;
    RemoteAudioReceiverOptions copy = side.options;
    EXPECT_EQ(copy.pipelineFactory, side.factory);
    EXPECT_EQ(copy.playbackClock, side.clock);
    EXPECT_TRUE(copy.outputPortProvider && copy.releaseCallback);

    // Only the factory is removed; clock, provider and callback stay set in the source, so their
    // absence from the copy shows that copying cleared them. The target was full before the
    // assignment, so old values must not survive either.
    RemoteAudioReceiverOptions withoutFactory = side.options;
    withoutFactory.pipelineFactory.reset();
    copy = withoutFactory;
    EXPECT_FALSE(copy.pipelineFactory || copy.playbackClock || copy.outputPortProvider ||
                 copy.releaseCallback);
    const RemoteAudioReceiverOptions constructed(withoutFactory);
    EXPECT_FALSE(constructed.playbackClock || constructed.outputPortProvider);

    // Filled again first, so that Clear has something to remove.
    copy = side.options;
    copy.Clear();
    EXPECT_FALSE(copy.pipelineFactory || copy.playbackClock || copy.outputPortProvider ||
                 copy.releaseCallback);
}

TEST(CreateRemoteAudioPlayerTest, TheOptionsChooseThePlayer)
{
    const auto stream = kltest::MakeRemoteOpusStream(2, 2);
    ASSERT_TRUE(stream.encoder);
    const AudioFormat format(48000, 16, 2);

    // Cleared options ask for the classic player.
    const auto classic =
        CreateRemoteAudioPlayer(RemoteAudioReceiverOptions(), format, stream.initCommand);
    EXPECT_NE(dynamic_cast<klmultimedia::CRemoteAudioPlayer*>(classic.get()), nullptr);

    RemotePlaybackSide side;
    // The factory is still set, so the pipeline player is chosen and the empty provider gets
    // called. Calling an empty std::function throws bad_function_call, and the exception reaches
    // the caller.
    RemoteAudioReceiverOptions noProvider = side.options;
    noProvider.outputPortProvider = nullptr;
    EXPECT_THROW(CreateRemoteAudioPlayer(noProvider, format, stream.initCommand),
                 std::bad_function_call);

    auto player = CreateRemoteAudioPlayer(side.options, format, stream.initCommand);
    ASSERT_NE(player, nullptr);
    EXPECT_NE(dynamic_cast<klmultimedia::RemoteAudioReceiverToPipelineAdapter*>(player.get()),
              nullptr);
    EXPECT_TRUE(player->IsDeviceOpen());
    // The same stream goes on with this player; another format or another
    // codec configuration needs a new one.
    EXPECT_FALSE(player->NeedsNewPlayer(format, stream.initCommand));
    // Each of these three calls changes one thing: first the channel count of the format, then one
    // argument of the stream behind the init command. Either kind of difference alone must be
    // enough.
    EXPECT_TRUE(player->NeedsNewPlayer(AudioFormat(48000, 16, 1), stream.initCommand));
    EXPECT_TRUE(player->NeedsNewPlayer(format, kltest::MakeRemoteOpusStream(1, 2).initCommand));
    EXPECT_TRUE(player->NeedsNewPlayer(format, kltest::MakeRemoteOpusStream(2, 3).initCommand));

    // The port stays with the player for its whole life and is given back exactly once, when the
    // player is destroyed.
    EXPECT_TRUE(side.released.empty());
    player.reset();
    ASSERT_EQ(side.released.size(), 1u);
    EXPECT_EQ(side.released[0], side.kept.Port());

    // A stream the pipeline refuses (its rate is not the codec's) gets no
    // player; the port it was given is released at once.
    EXPECT_EQ(CreateRemoteAudioPlayer(side.options, AudioFormat(44100, 16, 2), stream.initCommand),
              nullptr);
    // The count includes the release by the first player, so 2 means that the refused stream added
    // exactly one.
    ASSERT_EQ(side.released.size(), 2u);
    EXPECT_EQ(side.released[1], side.kept.Port());
}

// A partner's tone, encoded with Opus at 48 kHz (two 10-ms frames a packet),
// arrives packet by packet while the playback clock ticks once per 20 ms;
// what leaves is the playback format with each channel's tone and level.
TEST(CreateRemoteAudioPlayerTest, ThePipelinePlayerTurnsOpusIntoThePlaybackFormatWithTheToneKept)
{
    for (const char* tool : {"sox", "python3"})
    {
        if (!kltest::ToolAvailable(tool))
        {
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
        }
    }
    struct Case
    {
        const char* name;
        int channels;
        std::vector<std::string> synth;
        // Two entries even for mono input, since the output has two channels in both cases.
        std::vector<double> frequencies;  // expected per output channel
    };
    const Case cases[] = {
        {"stereo", 2, {"2", "sine", "440", "sine", "1000", "gain", "-6"}, {440, 1000}},
        {"mono", 1, {"2", "sine", "660", "gain", "-10"}, {660, 660}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::TempDir folder;
        const auto tone = kltest::SynthesizeWithSox(folder.Path(), "tone", c.synth,
                                                    kltest::kRemoteRate, c.channels);
        // Two seconds at 48000 samples per second and channel: 96000 values for mono, 192000 for
        // stereo.
        ASSERT_TRUE(tone && tone->size() == 2u * 48000u * static_cast<unsigned>(c.channels));
        const auto input = kltest::AnalyseChannels(*tone, c.channels, 48000, folder.Path(), 0.0);
        if (!input)
        {
            GTEST_SKIP() << "python3 with numpy is not installed";
        }

        auto stream = kltest::MakeRemoteOpusStream(c.channels, 2);
        ASSERT_TRUE(stream.encoder);
        const auto packets = kltest::EncodeRemotePackets(stream, *tone);
        // 96000 samples per channel at 960 per 20 ms packet give 100 packets.
        ASSERT_EQ(packets.size(), 100u);

        RemotePlaybackSide side;
        auto player = CreateRemoteAudioPlayer(
            side.options, AudioFormat(48000, 16, static_cast<std::uint32_t>(c.channels)),
            stream.initCommand);
        ASSERT_NE(player, nullptr);
        for (std::size_t index = 0; index < packets.size(); ++index)
        {
            // Packet numbers start at 1 and rise without gaps. One tick follows each packet, so
            // input and playback advance at the same pace.
            player->AddData(packets[index], static_cast<std::uint32_t>(index + 1));
            side.clock->Tick(1);
        }
        player->Play(false);
        // No packets arrive any more; these ticks let the player hand out what it still holds and
        // end the streaming.
        side.clock->Tick(20);

        std::size_t frames = 0;
        for (const auto& unit : side.kept.Units())
        {
            // The port also receives units that are not PCM frames; the cast gives null for them
            // and they are not counted.
            const auto* frame = dynamic_cast<const klmultimedia::AudioFramePCMInt16*>(unit.get());
            if (!frame)
            {
                continue;
            }
            ++frames;
            EXPECT_EQ(frame->GetFormat().GetSampleRate(), 48000u);
            EXPECT_EQ(frame->GetFormat().GetChannels(), 2u);
            EXPECT_EQ(frame->GetFormat().GetBytesPerSample(), 2u);
            // 960 samples at 48000 Hz are 20 ms, one clock tick.
            EXPECT_EQ(frame->GetFormat().GetSamplesPerFrame(), 960u);
        }
        const std::string pattern = side.kept.Pattern();
        EXPECT_EQ(pattern.front(), '1') << pattern;
        EXPECT_EQ(pattern.back(), '0') << "the mute ends the streaming: " << pattern;
        // All but the jitter buffer's start and the frame the reframe
        // filter keeps back.
        EXPECT_GE(frames, 90u) << pattern;
        // One frame per packet is the upper limit, so more than 100 would mean invented or
        // repeated audio.
        EXPECT_LE(frames, 100u) << pattern;

        const auto samples = side.kept.Samples();
        const auto output = kltest::AnalyseChannels(samples, 2, 48000, folder.Path(), 0.2);
        ASSERT_TRUE(output);
        for (std::size_t channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE(channel);
            // Mono input was analysed as a single channel, so both output channels are compared
            // with entry 0.
            const auto& in = (*input)[c.channels == 2 ? channel : 0];
            const auto& out = (*output)[channel];
            EXPECT_NEAR(out.frequency, c.frequencies[channel], 1.0);
            EXPECT_NEAR(out.levelDb, in.levelDb, 1.0);
            EXPECT_GT(out.snrDb, 25.0);
        }
        if (c.channels == 1)
        {
            // Samples are interleaved, left then right, so each step of two compares one pair.
            // ASSERT stops at the first mismatch instead of reporting thousands.
            for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
            {
                ASSERT_EQ(samples[i], samples[i + 1]) << "mono plays on both channels, at " << i;
            }
        }
    }
}

}  // namespace
