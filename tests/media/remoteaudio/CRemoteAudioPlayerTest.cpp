#include "media/remoteaudio/CRemoteAudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "media/audio/devices/CAudioBuffer.h"
#include "media/audio/hub/CAudioDataHub.h"
#include "media/audio/hub/CAudioDriver.h"
#include "media/voip/CEncodedAudioData.h"
#include "platform/audio/HeadlessOutputQueue.h"
#include "tests/media/audio/AudioDriverTestSupport.h"
#include "tests/media/remoteaudio/RemoteAudioTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/QueueExecutor.h"
#include "tests/support/TempDir.h"

namespace
{

using klmultimedia::AudioDeviceFormat;
using klmultimedia::AudioPlaybackRequest;
using klmultimedia::CRemoteAudioPlayer;
using klplatform::HeadlessOutputQueue;

// 10-ms Opus frames at 48 kHz, two to a packet: one packet is one output
// buffer of 20 ms.
constexpr int kPlayerFramesPerPacket = 2;

// Interleaved samples of a tone on every channel at a quarter of full scale.
std::vector<std::int16_t> PlayerTone(double frequency, int channels, double seconds)
{
    const auto frames = static_cast<std::size_t>(seconds * kltest::kRemoteRate);
    std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
    {
        const auto value = static_cast<std::int16_t>(
            std::lround(8192 * std::sin(2 * M_PI * frequency * i / kltest::kRemoteRate)));
        for (int c = 0; c < channels; ++c)
        {
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = value;
        }
    }
    return samples;
}

double PlayerRms(const std::vector<std::int16_t>& samples)
{
    double sum = 0;
    for (const std::int16_t sample : samples)
    {
        sum += double(sample) * sample;
    }
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// A player whose driver never opens: the test pulls its samples itself.
std::unique_ptr<CRemoteAudioPlayer> DetachedPlayer(const kltest::RemoteOpusStream& stream)
{
    return std::make_unique<CRemoteAudioPlayer>(
        AudioDeviceFormat(kltest::kRemoteRate, 16, static_cast<std::uint32_t>(stream.channels)),
        stream.initCommand, [] { return std::shared_ptr<klmultimedia::CAudioDriver>(); });
}

// One output buffer's pull (20 ms of the stream), as the driver's hub asks.
std::vector<std::int16_t> Pull(CRemoteAudioPlayer& player, int channels)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(kltest::kRemoteRate / 50 * channels),
                                      std::int16_t{0x5555});
    AudioPlaybackRequest request;
    request.instance = &player;
    request.samples = samples.data();
    request.byteSize = static_cast<std::uint32_t>(samples.size() * 2);
    player.GetAudioData(request);
    return samples;
}

TEST(CRemoteAudioPlayerTest, TheFirstMissingPacketIsConcealedAndTheSecondIsSilent)
{
    auto stream = kltest::MakeRemoteOpusStream(1, kPlayerFramesPerPacket);
    ASSERT_TRUE(stream.encoder);
    const auto packets = kltest::EncodeRemotePackets(stream, PlayerTone(440, 1, 0.4));
    auto player = DetachedPlayer(stream);
    ASSERT_TRUE(player->IsInitialised());
    EXPECT_FALSE(player->IsDeviceOpen());

    // Packets 1 to 20 with 6 and 7 lost; sequence numbers as the partner's.
    for (std::uint32_t sequence = 1; sequence <= packets.size(); ++sequence)
    {
        if (sequence != 6 && sequence != 7)
        {
            player->AddData(packets[sequence - 1], sequence);
        }
    }
    std::vector<double> levels;
    for (int pull = 0; pull < 10; ++pull)
    {
        levels.push_back(PlayerRms(Pull(*player, 1)));
    }
    SCOPED_TRACE(::testing::PrintToString(levels));
    // The tone is at 8192 peak, about 5800 RMS; Opus's start is quieter.
    for (int pull : {1, 2, 3, 4, 7, 8, 9})
    {
        EXPECT_GT(levels[pull], 3000) << "pull " << pull;
    }
    // The codec's guess of the first lost packet carries the tone on, the
    // second lost one is not guessed again.
    EXPECT_GT(levels[5], 500);
    EXPECT_EQ(levels[6], 0);
}

TEST(CRemoteAudioPlayerTest, ContainersBeyondThePacketAreCutOrRefusedWithOneLineEach)
{
    auto stream = kltest::MakeRemoteOpusStream(1, kPlayerFramesPerPacket);
    ASSERT_TRUE(stream.encoder);
    const auto tone = PlayerTone(440, 1, 0.2);
    const auto packets = kltest::EncodeRemotePackets(stream, tone);
    auto player = DetachedPlayer(stream);
    kltest::LogFileCapture log(klhelper::LogLevelWarning);

    // A partner's container that states more frames than a packet holds:
    // the frames of the packet play, the rest is dropped.
    klmultimedia::CEncodedAudioData overlong;
    klmultimedia::CEncodedAudioData first(packets[0].Length(), packets[0].Data());
    std::size_t length = 0;
    std::vector<std::vector<std::uint8_t>> frames;
    while (const std::uint8_t* frame = first.NextFrame(length))
    {
        frames.emplace_back(frame, frame + length);
    }
    ASSERT_EQ(frames.size(), 2U);
    for (int copy = 0; copy < 3; ++copy)
    {
        for (const auto& frame : frames)
        {
            overlong.AddFrame(frame.data(), frame.size());
        }
    }
    const auto& bytes = overlong.GetBuffer();
    const auto container =
        klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // A packet longer than any packet of this stream can be.
    std::vector<std::uint8_t> huge(20000, 7);
    const auto hugePacket =
        klhelper::ByteArrayTuple::Copy(huge.data(), static_cast<std::uint32_t>(huge.size()));

    player->AddData(container, 1);
    player->AddData(hugePacket, 2);
    player->AddData(container, 3);
    player->AddData(hugePacket, 4);
    std::vector<std::int16_t> played;
    for (int pull = 0; pull < 4; ++pull)
    {
        const auto samples = Pull(*player, 1);
        played.insert(played.end(), samples.begin(), samples.end());
    }
    EXPECT_EQ(1U, log.CountContaining("RA: Packet holds 4 frames more than the 2"));
    EXPECT_EQ(1U, log.CountContaining("RA: Packet of 20000 bytes refused"));
    // Exactly one packet's worth from each overlong container reached the
    // output: 20 ms of tone, then 20 ms without a packet (concealed), ...
    EXPECT_GT(PlayerRms(std::vector<std::int16_t>(played.begin(), played.begin() + 960)), 500);
}

struct PlayerInitCase
{
    const char* name;
    std::uint32_t codec;
    std::uint32_t frameSize;
    std::uint32_t channels;
    std::uint32_t sampleRate;
    std::uint32_t framesPerPacket;
    std::uint32_t streamChannels;
    std::uint32_t streamRate;
};

TEST(CRemoteAudioPlayerTest, AnInitCommandItCannotPlayLeavesItUninitialisedAndSilent)
{
    const PlayerInitCase cases[] = {
        {"unknown codec", 99, 480, 1, 48000, 2, 1, 48000},
        {"stream rate differs from the codec's", 6, 480, 1, 48000, 2, 1, 16000},
        {"channels differ", 6, 480, 1, 48000, 2, 2, 48000},
        {"three channels", 6, 480, 3, 48000, 2, 3, 48000},
        {"no frames per packet", 6, 480, 1, 48000, 0, 1, 48000},
        {"packet longer than the ring", 6, 480, 1, 48000, 1000, 1, 48000},
        {"frames per packet overflow", 6, 480, 1, 48000, 0x10000000, 1, 48000},
        {"frame size not of whole channels", 6, 481, 2, 48000, 2, 2, 48000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto init = std::make_shared<klhelper::BCommand>(74);
        init->AddParamUInt(1, c.codec);
        init->AddParamUInt(2, c.frameSize);
        init->AddParamUInt(3, c.channels);
        init->AddParamUInt(4, c.sampleRate);
        init->AddParamUInt(5, c.framesPerPacket);
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        CRemoteAudioPlayer player(AudioDeviceFormat(c.streamRate, 16, c.streamChannels), init,
                                  [] { return std::shared_ptr<klmultimedia::CAudioDriver>(); });
        EXPECT_FALSE(player.IsInitialised());
        EXPECT_TRUE(log.Contains("RA: Init codec failed"));
        std::vector<std::uint8_t> bytes(64, 1);
        player.AddData(klhelper::ByteArrayTuple::Copy(bytes.data(), 64), 1);
        // The request stays as it was, with one line why.
        const auto samples = Pull(player, 1);
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(),
                                [](std::int16_t s) { return s == 0x5555; }));
        EXPECT_TRUE(log.Contains("RA: FetchFrame while client not initialized"));
        EXPECT_TRUE(
            player.NeedsNewPlayer(AudioDeviceFormat(c.streamRate, 16, c.streamChannels), init));
    }
}

TEST(CRemoteAudioPlayerTest, KeepsItselfOnlyForTheSameFormatAndCodecConfiguration)
{
    auto stream = kltest::MakeRemoteOpusStream(2, kPlayerFramesPerPacket);
    auto player = DetachedPlayer(stream);
    const AudioDeviceFormat format(48000, 16, 2);
    EXPECT_FALSE(player->NeedsNewPlayer(format, stream.initCommand));
    EXPECT_TRUE(player->NeedsNewPlayer(AudioDeviceFormat(48000, 16, 1), stream.initCommand));
    auto other = kltest::MakeRemoteOpusStream(2, kPlayerFramesPerPacket + 1);
    EXPECT_TRUE(player->NeedsNewPlayer(format, other.initCommand));
}

// The player over a driver of its own and the stand-in speaker, stepped by
// the test: what the hub's output queue played is what a listener hears.
class RemoteAudioPlaybackFixture : public ::testing::Test
{
protected:
    RemoteAudioPlaybackFixture()
    {
        HeadlessOutputQueue::SetDefaultPacing(HeadlessOutputQueue::Pacing::Stepped);
    }
    ~RemoteAudioPlaybackFixture() override
    {
        mainThread.RunAll();
        HeadlessOutputQueue::SetDefaultPacing(HeadlessOutputQueue::Pacing::RealTime);
    }
    klmultimedia::CAudioOSX::MainThread MainThread()
    {
        return {mainThread.Executor(), [this] { return std::this_thread::get_id() == testThread; }};
    }
    HeadlessOutputQueue* Speaker(const AudioDeviceFormat& format)
    {
        const auto hub = driver->GetHub(format);
        const auto output = hub ? hub->GetOutput() : nullptr;
        return output ? dynamic_cast<HeadlessOutputQueue*>(output->GetQueue()) : nullptr;
    }

    kltest::AudioDeviceChoice choice;
    kltest::QueueExecutor mainThread;
    std::thread::id testThread = std::this_thread::get_id();
    std::shared_ptr<klmultimedia::CAudioDriver> driver =
        std::make_shared<klmultimedia::CAudioDriver>(MainThread());
    kltest::TempDir folder;
};

TEST_F(RemoteAudioPlaybackFixture, ThePartnersOpusToneIsHeardFromTheSpeaker)
{
    constexpr int kChannels = 2;
    auto stream = kltest::MakeRemoteOpusStream(kChannels, kPlayerFramesPerPacket);
    ASSERT_TRUE(stream.encoder);
    const auto packets = kltest::EncodeRemotePackets(stream, PlayerTone(660, kChannels, 1.5));
    const AudioDeviceFormat streamFormat(48000, 16, kChannels);
    auto player = std::make_unique<CRemoteAudioPlayer>(streamFormat, stream.initCommand,
                                                       [this] { return driver; });
    ASSERT_TRUE(player->IsDeviceOpen());
    const AudioDeviceFormat hubFormat(48000, 16, kChannels, 2);
    ASSERT_NE(nullptr, driver->GetHub(hubFormat));

    // One packet ahead, then one packet for each buffer the speaker plays,
    // as the partner's packets arrive in real time. (With more ahead the
    // jitter buffer drops one to shorten the delay, as it should.)
    std::size_t next = 0;
    for (; next < 1; ++next)
    {
        player->AddData(packets[next], static_cast<std::uint32_t>(next + 1));
    }
    player->Play(true);
    mainThread.RunAll();
    HeadlessOutputQueue* speaker = Speaker(hubFormat);
    ASSERT_NE(nullptr, speaker);
    ASSERT_TRUE(speaker->IsRunning());
    for (; next < packets.size(); ++next)
    {
        player->AddData(packets[next], static_cast<std::uint32_t>(next + 1));
        ASSERT_TRUE(speaker->PlayNext());
    }

    const std::vector<float> played = speaker->Played();
    std::vector<std::int16_t> heard(played.size());
    std::transform(
        played.begin(), played.end(), heard.begin(),
        [](float value)
        { return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0F, 1.0F) * 32767)); });
    const auto reports =
        kltest::AnalyseChannels(heard, kChannels, kltest::kRemoteRate, folder.Path(), 0.3);
    ASSERT_TRUE(reports.has_value());
    ASSERT_EQ(reports->size(), 2U);
    for (const auto& report : *reports)
    {
        EXPECT_NEAR(report.frequency, 660, 3);
        // 8192 peak is -12 dB peak, -15 dB RMS.
        EXPECT_NEAR(report.levelDb, -15, 3);
        EXPECT_GT(report.snrDb, 20);
    }

    player->Play(false);
    mainThread.RunAll();
    EXPECT_FALSE(speaker->IsRunning());
}

}  // namespace
