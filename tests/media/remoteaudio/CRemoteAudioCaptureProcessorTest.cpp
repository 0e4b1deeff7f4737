#include "media/remoteaudio/CRemoteAudioCaptureProcessor.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/bytes/PropertyValue.h"
#include "core/wire/BCommand.h"
#include "media/pipeline/units/ControlData.h"
#include "media/remoteaudio/ComputerSoundStandIn.h"
#include "media/voip/CEncodedAudioData.h"
#include "platform/audio/HeadlessComputerSound.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/media/remoteaudio/RemoteAudioTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klmultimedia::CEncodedAudioData;
using klmultimedia::CRemoteAudioCaptureProcessor;
using klmultimedia::IRemoteAudioCaptureProcessor;

// The same tone through libopus alone, frame by frame, as the baseline of
// what 2.5-ms frames at the bit rate can carry.
std::vector<std::int16_t> ReferenceOpusRoundTrip(std::uint32_t bitRate, int channels,
                                                 std::size_t samples)
{
    // `samples` counts interleaved values over all channels, like the size of a decoded vector,
    // not sample times.
    klplatform::HeadlessComputerSound tone;
    tone.SetPacing(klplatform::HeadlessComputerSound::Pacing::Stepped);
    tone.SetTone(523, 0.5F);
    tone.Start(static_cast<std::uint32_t>(channels));
    std::vector<std::int16_t> input;
    klplatform::ComputerSoundSource::Block block;
    // Whole blocks are appended, so the input may run past `samples`; the encoding loop keeps to
    // `samples` by itself.
    while (input.size() < samples)
    {
        tone.Step();
        tone.Read(block);
        input.insert(input.end(), block.samples.begin(), block.samples.end());
    }
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(48000, channels, OPUS_APPLICATION_AUDIO, &error);
    OpusDecoder* decoder = opus_decoder_create(48000, channels, &error);
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(static_cast<opus_int32>(bitRate)));
    std::vector<std::int16_t> output;
    // 120 sample times at 48 kHz are 2.5 ms. The buffers are interleaved, so a stereo frame takes
    // 240 values.
    const std::size_t frame = static_cast<std::size_t>(120 * channels);
    // A tail shorter than a frame is left out: 1000 mono samples give 8 frames, 960 samples, and
    // the last 40 are not encoded.
    for (std::size_t offset = 0; offset + frame <= samples; offset += frame)
    {
        std::uint8_t packet[1500];
        // libopus counts a frame per channel, hence 120 here for stereo too, while the offset
        // moves on by 120 times the channels.
        const opus_int32 length =
            opus_encode(encoder, input.data() + offset, 120, packet, sizeof(packet));
        std::vector<std::int16_t> pcm(frame);
        // Only a frame decoded to its full 120 samples counts; one that fails is skipped and makes
        // the output shorter.
        if (length > 0 && opus_decode(decoder, packet, length, pcm.data(), 120, 0) == 120)
        {
            output.insert(output.end(), pcm.begin(), pcm.end());
        }
    }
    opus_encoder_destroy(encoder);
    opus_decoder_destroy(decoder);
    return output;
}

// Joins a steady tone to a processor that packs 23 frames into a packet. Nothing moves between
// steps, so the results do not hang on timing.
struct RemoteAudioCaptureFixture : ::testing::Test
{
    RemoteAudioCaptureFixture()
    {
        // The member initialisers have run before this body, so the processor already shares the
        // source that is set up here.
        source->SetPacing(klplatform::HeadlessComputerSound::Pacing::Stepped);
        source->SetTone(523, 0.5F);
    }

    // Steps the source until a packet comes out (at most `blocks` blocks).
    int NextPacket(std::shared_ptr<CEncodedAudioData>& packet, std::int64_t& stamp, int blocks = 8)
    {
        int result = IRemoteAudioCaptureProcessor::ResultNothing;
        // Only a packet ends the loop early. A paused answer is stepped over, and comes back only
        // if it is the last one.
        for (int i = 0; i < blocks && result != IRemoteAudioCaptureProcessor::ResultPacket; ++i)
        {
            source->Step();
            result = processor->ProcessAudio(23, packet, stamp);
        }
        return result;
    }

    // Must stay declared before the processor: members are initialised in order of declaration,
    // and the processor's initialiser passes this pointer on.
    std::shared_ptr<klplatform::HeadlessComputerSound> source =
        std::make_shared<klplatform::HeadlessComputerSound>();
    std::shared_ptr<CRemoteAudioCaptureProcessor> processor =
        CRemoteAudioCaptureProcessor::Create(23, source);
};

TEST_F(RemoteAudioCaptureFixture, QualityChoosesChannelsAndDescribesTheEncoder)
{
    // Each limit is tried from both sides: 31999 and 125001 are refused, 80000 is still mono and
    // 80001 is stereo. The channels of a refused row are not read.
    const struct
    {
        std::uint32_t bitRate;
        bool accepted;
        std::uint32_t channels;
    } cases[] = {{31999, false, 0}, {32000, true, 1},  {62500, true, 1},   {80000, true, 1},
                 {80001, true, 2},  {125000, true, 2}, {125001, false, 0}, {0, false, 0}};
    // A refused rate must leave the accepted one before it in place: 31999 comes first and leaves
    // 0, while 125001 and the final 0 both leave 125000.
    std::uint32_t last = 0;
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.bitRate);
        // A fresh command for each row; in a shared one, a refused row would still find the
        // parameters of the row before.
        auto init = std::make_shared<klhelper::BCommand>(74, 4, nullptr);
        EXPECT_EQ(processor->SetQuality(entry.bitRate, init), entry.accepted);
        if (!entry.accepted)
        {
            EXPECT_FALSE(init->HasParam(1));
            EXPECT_EQ(processor->GetBitrate(), last);
            continue;
        }
        last = entry.bitRate;
        EXPECT_EQ(processor->GetBitrate(), entry.bitRate);
        EXPECT_EQ(init->GetParamUInt(1).second, 6u);
        // The frame size counts the values of all channels: 120 for mono, 240 for stereo.
        EXPECT_EQ(init->GetParamUInt(2).second, 120u * entry.channels);
        EXPECT_EQ(init->GetParamUInt(3).second, entry.channels);
        EXPECT_EQ(init->GetParamUInt(4).second, 48000u);
        // The frames per packet given to Create. The player's tests fill the same five parameters
        // in the same order.
        EXPECT_EQ(init->GetParamUInt(5).second, 23u);
    }
}

TEST_F(RemoteAudioCaptureFixture, PacketsDecodeToTheSourcesToneWithLibopus)
{
    kltest::TempDir folder;
    // The lowest and the highest accepted rate, which also cover one channel and two.
    for (const std::uint32_t bitRate : {32000u, 125000u})
    {
        SCOPED_TRACE(bitRate);
        auto init = std::make_shared<klhelper::BCommand>(74, 4, nullptr);
        ASSERT_TRUE(processor->SetQuality(bitRate, init));
        const int channels = static_cast<int>(init->GetParamUInt(3).second);
        ASSERT_TRUE(processor->Start());
        int error = 0;
        // One decoder serves all packets of a rate, since Opus carries state from frame to frame;
        // a new one for each packet would disturb the sound at every join.
        OpusDecoder* decoder = opus_decoder_create(48000, channels, &error);
        ASSERT_EQ(error, OPUS_OK);
        std::vector<std::int16_t> decoded;
        std::int64_t lastStamp = 0;
        // 20 packets of 23 frames give 55200 samples per channel, 1.15 s of sound to measure.
        for (int packetIndex = 0; packetIndex < 20; ++packetIndex)
        {
            std::shared_ptr<CEncodedAudioData> packet;
            std::int64_t stamp = 0;
            ASSERT_EQ(NextPacket(packet, stamp), IRemoteAudioCaptureProcessor::ResultPacket);
            // Checked before the loop below takes the frames out, because the count is of those
            // still to be read.
            ASSERT_EQ(packet->GetRemainingFrames(), 23);
            // 23 frames of 2.5 ms after the packet before.
            if (packetIndex > 0)
            {
                // Stamps count microseconds: 23 times 2500 is 57500.
                EXPECT_EQ(stamp - lastStamp, 57500);
            }
            lastStamp = stamp;
            std::size_t length = 0;
            // NextFrame sets the length along with the pointer, and returns null after the last
            // frame.
            while (const std::uint8_t* frame = packet->NextFrame(length))
            {
                std::vector<std::int16_t> pcm(static_cast<std::size_t>(120 * channels));
                ASSERT_EQ(opus_decode(decoder, frame, static_cast<opus_int32>(length), pcm.data(),
                                      120, 0),
                          120);
                decoded.insert(decoded.end(), pcm.begin(), pcm.end());
            }
        }
        opus_decoder_destroy(decoder);
        processor->Stop();
        const auto tones = kltest::AnalyseChannels(decoded, channels, 48000, folder.Path(), 0.1);
        // The reference has as many samples as the decoded sound, so both are measured over the
        // same length.
        const auto reference =
            kltest::AnalyseChannels(ReferenceOpusRoundTrip(bitRate, channels, decoded.size()),
                                    channels, 48000, folder.Path(), 0.1);
        ASSERT_TRUE(tones.has_value());
        ASSERT_TRUE(reference.has_value());
        ASSERT_EQ(tones->size(), static_cast<std::size_t>(channels));
        ASSERT_EQ(reference->size(), tones->size());
        for (std::size_t channel = 0; channel < tones->size(); ++channel)
        {
            const auto& tone = (*tones)[channel];
            SCOPED_TRACE(testing::Message()
                         << tone.frequency << " Hz, " << tone.levelDb << " dB, SNR " << tone.snrDb
                         << " dB beside " << (*reference)[channel].snrDb);
            EXPECT_NEAR(tone.frequency, 523, 5);
            // Amplitude 0.5: about -9 dB of full scale.
            EXPECT_NEAR(tone.levelDb, -9, 2);
            // A lost or repeated sample would show as noise far above the
            // codec's own.
            EXPECT_GT(tone.snrDb, (*reference)[channel].snrDb - 2);
            // A floor of its own: beside a reference of only 5 dB, the check above would accept
            // anything over 3 dB.
            EXPECT_GT(tone.snrDb, 12);
        }
    }
}

TEST_F(RemoteAudioCaptureFixture, PausedAndIdleCapturesAnswerTwoAndThree)
{
    std::shared_ptr<CEncodedAudioData> packet;
    std::int64_t stamp = 0;
    // Neither encoder nor running source.
    EXPECT_EQ(processor->ProcessAudio(23, packet, stamp),
              IRemoteAudioCaptureProcessor::ResultNothing);
    // There is a source but no encoder yet, so Start is refused; after SetQuality the same call
    // succeeds.
    EXPECT_FALSE(processor->Start());
    ASSERT_TRUE(processor->SetQuality(32000, std::make_shared<klhelper::BCommand>(74, 4, nullptr)));
    ASSERT_TRUE(processor->Start());
    // Running, nothing released: nothing yet, and the packet is empty.
    EXPECT_EQ(processor->ProcessAudio(23, packet, stamp),
              IRemoteAudioCaptureProcessor::ResultNothing);
    // Even without a result the caller gets a packet object, one without frames, so it can be
    // asked.
    EXPECT_EQ(packet->GetRemainingFrames(), 0);
    source->SetPaused(true);
    // The pause is made at the source; after this step the processor passes it on as its own
    // answer.
    source->Step();
    EXPECT_EQ(processor->ProcessAudio(23, packet, stamp),
              IRemoteAudioCaptureProcessor::ResultPaused);
    source->SetPaused(false);
    // Resuming needs no new Start: the capture stayed on through the pause.
    EXPECT_EQ(NextPacket(packet, stamp), IRemoteAudioCaptureProcessor::ResultPacket);
    processor->Stop();
    EXPECT_EQ(processor->ProcessAudio(23, packet, stamp),
              IRemoteAudioCaptureProcessor::ResultNothing);

    // Without a source nothing ever comes.
    const auto deaf = CRemoteAudioCaptureProcessor::Create(23, nullptr);
    // The encoder can be set without a source, so the refused Start below is due to the missing
    // source alone.
    ASSERT_TRUE(deaf->SetQuality(32000, std::make_shared<klhelper::BCommand>(74, 4, nullptr)));
    EXPECT_FALSE(deaf->Start());
    EXPECT_EQ(deaf->ProcessAudio(23, packet, stamp), IRemoteAudioCaptureProcessor::ResultNothing);
}

TEST_F(RemoteAudioCaptureFixture, ActiveMeetingVoiceDucksTheSound)
{
    ASSERT_TRUE(processor->SetQuality(32000, std::make_shared<klhelper::BCommand>(74, 4, nullptr)));
    ASSERT_TRUE(processor->Start());
    auto status = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    status->SetStatus(1);
    // The voice is reported before any sound is taken, so the fade falls within the first packets.
    processor->HandleControlData(status);
    // After the fade the packets hold almost nothing: decode the last ones.
    int error = 0;
    OpusDecoder* decoder = opus_decoder_create(48000, 1, &error);
    ASSERT_EQ(error, OPUS_OK);
    double peak = 0;
    // 40 packets are 2.3 s of sound. The first 30, about 1.7 s, leave time for the fade, and the
    // last ten are measured.
    for (int packetIndex = 0; packetIndex < 40; ++packetIndex)
    {
        std::shared_ptr<CEncodedAudioData> packet;
        std::int64_t stamp = 0;
        ASSERT_EQ(NextPacket(packet, stamp), IRemoteAudioCaptureProcessor::ResultPacket);
        std::size_t length = 0;
        while (const std::uint8_t* frame = packet->NextFrame(length))
        {
            // 120 values suffice because 32000 bit/s gives a single channel.
            std::vector<std::int16_t> pcm(120);
            ASSERT_EQ(
                opus_decode(decoder, frame, static_cast<opus_int32>(length), pcm.data(), 120, 0),
                120);
            // The earlier frames are decoded as well, though not measured, to keep the decoder's
            // state in step with the encoder.
            if (packetIndex >= 30)
            {
                for (const std::int16_t sample : pcm)
                {
                    peak = std::max(peak, std::abs(sample / 32768.0));
                }
            }
        }
    }
    opus_decoder_destroy(decoder);
    // The tone's amplitude is 0.5, so a peak below 0.1 means it was lowered by about 14 dB or
    // more.
    EXPECT_LT(peak, 0.1);
}

TEST(RemoteAudioStandInTest, TheUserSettingPausesAndResumesTheComputerSound)
{
    kltest::SettingsTestHome home;
    auto settings = std::make_shared<kltest::TestUserSettings>();
    // The settings are shared by the whole process, so the test takes them back at its end.
    klshared::SetUserSettings(settings);
    auto standIn = std::make_shared<klplatform::HeadlessComputerSound>();
    standIn->SetPacing(klplatform::HeadlessComputerSound::Pacing::Stepped);
    const auto processor =
        CRemoteAudioCaptureProcessor::Create(23, klmultimedia::MakeComputerSoundStandIn(standIn));
    ASSERT_TRUE(processor->SetQuality(32000, std::make_shared<klhelper::BCommand>(74, 4, nullptr)));
    ASSERT_TRUE(processor->Start());
    auto next = [&]
    {
        std::shared_ptr<CEncodedAudioData> packet;
        std::int64_t stamp = 0;
        int result = IRemoteAudioCaptureProcessor::ResultNothing;
        // Unlike the fixture's loop, this one ends at the first answer other than nothing, so a
        // pause is returned and not stepped over.
        for (int i = 0; i < 8 && result == IRemoteAudioCaptureProcessor::ResultNothing; ++i)
        {
            standIn->Step();
            result = processor->ProcessAudio(23, packet, stamp);
        }
        return result;
    };
    // The default tone plays.
    EXPECT_EQ(next(), IRemoteAudioCaptureProcessor::ResultPacket);
    const auto set = [&](const wchar_t* value)
    {
        settings->SetProperty(klshared::UserSettingsKeys::MultiMedia_StandInComputerSound,
                              klhelper::PropertyValue(std::wstring(value)), false,
                              klhelper::ChangedByLogic);
    };
    set(L"paused");
    EXPECT_EQ(next(), IRemoteAudioCaptureProcessor::ResultPaused);
    set(L"tone:660");
    // Setting a tone also ends the pause, with no new Start.
    EXPECT_EQ(next(), IRemoteAudioCaptureProcessor::ResultPacket);
    // A value it cannot play keeps what played.
    kltest::LogFileCapture log;
    set(L"tone:x");
    EXPECT_TRUE(log.Contains("RA: the stand-in computer sound cannot play tone:x"));
    // A packet, not a pause or silence: the refused value left the sound running.
    EXPECT_EQ(next(), IRemoteAudioCaptureProcessor::ResultPacket);
    processor->Stop();
    klshared::SetUserSettings(nullptr);
}

}  // namespace
