/*
 * Checks the Opus codec class as encoder and as decoder, first by itself and then against libopus
 * and command-line tools. An encoder is built from an OpusInitData and can fill a BCommand; a
 * decoder is built from such a command, which has to describe the packets it will be given.
 * Process carries the sound both ways with its sizes in bytes: an encoder returns the packet's
 * length, a decoder returns 1 for a decoded frame, and both return 0 when they refuse. Decoders
 * carry state from packet to packet, so the loops feed packets in stream order.
 */
#include <opus.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "media/audio/capture/OpusInitData.h"
#include "media/voip/codecs/AudioCodecInitCommand.h"
#include "media/voip/codecs/CAudioCodecOpus.h"
#include "tests/media/voip/codecs/CodecTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{
namespace codecinit = klmultimedia::audiocodecinit;

using klmultimedia::CAudioCodecOpus;
using klmultimedia::IAudioCodec;
using klmultimedia::OpusInitData;

// frameSize counts the samples of all channels together: 20 ms at 48 kHz is 960 for mono and 1920
// for stereo. Rate comes before channels here, the other way round than in OpusInitCommand, and as
// both take plain integers a swap compiles.
OpusInitData OpusSettings(int frameSize, int rate, int channels, int bitrate,
                          int application = OpusInitData::ApplicationVoice, bool fec = true)
{
    OpusInitData settings;
    settings.frameSize = frameSize;
    settings.sampleRate = rate;
    settings.channels = channels;
    settings.bitrate = bitrate;
    settings.framesPerPacket = 1;
    settings.application = application;
    settings.inbandFec = fec;
    return settings;
}

// Writes a decoder's description by hand, so that a decoder can be tested with no encoder of ours
// behind the command. The parameters belong together: a command that lacks frames per packet gives
// a decoder that decodes nothing.
klhelper::BCommand OpusInitCommand(std::uint32_t frameSize, std::uint32_t channels,
                                   std::uint32_t rate, std::uint32_t framesPerPacket)
{
    klhelper::BCommand command(84);
    command.AddParamUInt(codecinit::kCodecType, IAudioCodec::kCodecTypeOpus);
    command.AddParamUInt(codecinit::opus::kFrameSize, frameSize);
    command.AddParamUInt(codecinit::opus::kChannels, channels);
    command.AddParamUInt(codecinit::opus::kSampleRate, rate);
    command.AddParamUInt(codecinit::opus::kFramesPerPacket, framesPerPacket);
    return command;
}

// The bit rate is clamped per channel; the encoder wants room for the bit
// rate's share of one frame, the decoder for one frame of samples.
TEST(OpusCodecTest, BitrateClampsAndBufferSizes)
{
    struct Case
    {
        const char* name;
        int rate, channels, frameSize, requested;
        int applied;
        bool warned;
        int encoderRoom;
    };
    // The limits are 8000 and 130000 bit/s per channel, so stereo asked for 6000 gets 2 * 8000 =
    // 16000. Raising to the minimum is logged, cutting to the maximum is not. The room is the
    // applied rate * 0.02 s / 8: 260000 gives 650 bytes, and the raised stereo case needs 40, not
    // the 15 that 6000 would give.
    const Case cases[] = {
        {"48 kHz mono at 16 kbit/s", 48000, 1, 960, 16000, 16000, false, 40},
        {"stereo below the minimum", 48000, 2, 1920, 6000, 16000, true, 40},
        {"mono above the maximum", 48000, 1, 960, 300000, 130000, false, 325},
        {"stereo above the maximum", 48000, 2, 1920, 300000, 260000, false, 650},
        {"16 kHz voice at 30 kbit/s", 16000, 1, 320, 30000, 30000, false, 75},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log;
        CAudioCodecOpus encoder(OpusSettings(c.frameSize, c.rate, c.channels, c.requested),
                                nullptr);
        EXPECT_EQ(encoder.GetBitrate(), c.applied);
        EXPECT_EQ(
            log.CountContaining("RA: Set opus codec quality to " + std::to_string(c.requested) +
                                " which is not supported (using 8000 per channel)"),
            c.warned ? 1u : 0u);

        const auto pcm = kltest::Sine(static_cast<std::size_t>(c.frameSize), c.rate, 440);
        const int pcmBytes = c.frameSize * 2;
        std::vector<std::uint8_t> packet(static_cast<std::size_t>(c.frameSize) * 2);
        EXPECT_GT(encoder.Process(pcm.data(), packet.data(), pcmBytes, c.encoderRoom, false), 0);
        EXPECT_EQ(encoder.Process(pcm.data(), packet.data(), pcmBytes, c.encoderRoom - 1, false),
                  0);
        EXPECT_TRUE(log.Contains("RA: Buffer for encoding data to small (" +
                                 std::to_string(c.encoderRoom - 1) + ")"));

        const int length = encoder.Process(pcm.data(), packet.data(), pcmBytes, 4000, false);
        ASSERT_GT(length, 0);
        CAudioCodecOpus decoder(OpusInitCommand(static_cast<std::uint32_t>(c.frameSize),
                                                static_cast<std::uint32_t>(c.channels),
                                                static_cast<std::uint32_t>(c.rate), 1));
        std::vector<std::int16_t> out(static_cast<std::size_t>(c.frameSize));
        // The decoder wants room for the whole frame, frameSize * 2 bytes: 1920 for 960 mono
        // samples, 3840 for the stereo frame. One byte less returns 0.
        EXPECT_EQ(decoder.Process(packet.data(), out.data(), length, pcmBytes, false), 1);
        EXPECT_EQ(decoder.Process(packet.data(), out.data(), length, pcmBytes - 1, false), 0);
        EXPECT_TRUE(log.Contains("RA: Buffer for decoding data to small (" +
                                 std::to_string(pcmBytes - 1) + ")"));
    }
}

// The room the size check asks for can be less than a frame's samples: the
// encoder must not write past it even where the bit rate's average is
// exceeded (full-scale noise at the highest rate).
TEST(OpusCodecTest, EncoderNeverWritesPastTheOutputRoom)
{
    CAudioCodecOpus encoder(OpusSettings(960, 48000, 1, 130000, OpusInitData::ApplicationAudio),
                            nullptr);
    // 130000 bit/s * 0.02 s / 8 = 325 bytes, the least the size check lets through at this rate. A
    // smaller number would be refused, and the test would prove nothing about overruns.
    const int room = 325;
    const auto noise = kltest::WhiteNoise(960 * 20);
    for (int frame = 0; frame < 20; ++frame)
    {
        SCOPED_TRACE(frame);
        // The real buffer is far larger than the room the encoder is told about, so an overrun
        // lands in memory the test owns and shows as a changed 0xA5.
        std::vector<std::uint8_t> output(2000, 0xA5);
        const int length =
            encoder.Process(noise.data() + frame * 960, output.data(), 960 * 2, room, false);
        EXPECT_GT(length, 0);
        EXPECT_LE(length, room);
        for (std::size_t i = room; i < output.size(); ++i)
            ASSERT_EQ(output[i], 0xA5) << "written at " << i;
    }
}

TEST(OpusCodecTest, InitCommandDescribesTheEncoder)
{
    klhelper::BCommand command(84);
    // Given a command's address, the constructor writes the stream's description into it. The
    // decoder below is built from that same object, so the encoder has to come first.
    CAudioCodecOpus encoder(OpusSettings(320, 16000, 1, 30000), &command);
    const std::pair<std::uint8_t, std::uint32_t> expected[] = {
        {codecinit::kCodecType, 6},
        {codecinit::opus::kFrameSize, 320},
        {codecinit::opus::kChannels, 1},
        {codecinit::opus::kSampleRate, 16000},
        {codecinit::opus::kFramesPerPacket, 1}};
    // The first half of the pair is the parameter's size in bytes, so a right value stored in
    // fewer than four bytes fails too.
    for (const auto& [number, value] : expected)
        EXPECT_EQ(command.GetParamUInt(number), std::make_pair(4u, value)) << int(number);

    CAudioCodecOpus decoder(command);
    EXPECT_EQ(decoder.GetMode(), IAudioCodec::ModeDecoder);
    EXPECT_EQ(decoder.GetActivity(), 1);
    EXPECT_EQ(decoder.GetFormat(), klmultimedia::AudioFormat(16000, 16, 1));
    EXPECT_EQ(decoder.GetFrameSize(), 320);
    EXPECT_EQ(decoder.GetFramesPerPacket(), 1);
    EXPECT_EQ(decoder.GetVariant(), 0);
    EXPECT_TRUE(decoder.IsCompatible(command));
    EXPECT_TRUE(encoder.IsCompatible(command));

    struct Change
    {
        const char* name;
        std::uint8_t number;
        int bytes;  // 0 removes the parameter
        std::uint32_t value;
    };
    // Each row breaks one parameter and leaves the others as the encoder wrote them. The last
    // keeps the right frame size, 320, but in two bytes: the width has to match as well as the
    // number.
    const Change changes[] = {
        {"frame size", codecinit::opus::kFrameSize, 4, 640},
        {"channels", codecinit::opus::kChannels, 4, 2},
        {"sample rate", codecinit::opus::kSampleRate, 4, 48000},
        {"frames per packet", codecinit::opus::kFramesPerPacket, 4, 2},
        {"no frames per packet", codecinit::opus::kFramesPerPacket, 0, 0},
        {"two-byte frame size", codecinit::opus::kFrameSize, 2, 320},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);
        klhelper::BCommand other = command;
        other.RemoveParam(change.number);
        if (change.bytes == 4)
            other.AddParamUInt(change.number, change.value);
        else if (change.bytes == 2)
        {
            // Low byte first: 320 is 0x0140, so the bytes are 0x40 and 0x01.
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(change.value),
                                           static_cast<std::uint8_t>(change.value >> 8)};
            other.AddParam(change.number, bytes, 2);
        }
        EXPECT_FALSE(decoder.IsCompatible(other));
        // A decoder from such a command has no library object (or another
        // configuration); the incomplete ones decode nothing.
        if (change.bytes != 4)
            EXPECT_EQ(CAudioCodecOpus(other).GetActivity(), 0);
    }
}

TEST(OpusCodecTest, InbandFecOnlyForVoice)
{
    struct Case
    {
        const char* name;
        int application;
        bool fec;
        int reported;
    };
    const Case cases[] = {
        {"voice with FEC", OpusInitData::ApplicationVoice, true, 1},
        {"voice without FEC", OpusInitData::ApplicationVoice, false, 0},
        {"unknown application is voice", 7, true, 1},
        {"general audio ignores FEC", OpusInitData::ApplicationAudio, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CAudioCodecOpus encoder(OpusSettings(320, 16000, 1, 30000, c.application, c.fec), nullptr);
        // Loss is announced in each row alike, so a reported 0 has to come from the application or
        // the flag.
        encoder.SetExpectedPacketLoss(20);
        EXPECT_EQ(encoder.GetInbandFec(), c.reported);
    }
    CAudioCodecOpus decoder(OpusInitCommand(320, 1, 16000, 1));
    EXPECT_EQ(decoder.GetInbandFec(), 0);
}

// A packet handed over with the loss flag stands in for the one before it:
// the decoder rebuilds that frame (from the packet's redundancy) instead of
// decoding the packet itself.
TEST(OpusCodecTest, LostFlagRebuildsTheFrameBefore)
{
    CAudioCodecOpus encoder(OpusSettings(320, 16000, 1, 30000), nullptr);
    // libopus adds the redundant copy of the previous frame only when it expects loss. This has to
    // come before the encoding loop, or packet 6 would hold no copy of frame 5 to rebuild from.
    encoder.SetExpectedPacketLoss(20);
    const auto tone = kltest::Sine(320 * 8, 16000, 440);
    std::vector<kltest::Packet> packets;
    for (int frame = 0; frame < 8; ++frame)
    {
        // 1000 bytes is just working room. The packet is cut to the returned length because its
        // size() is later passed to the decoders as the packet's length.
        kltest::Packet packet(1000);
        const int length =
            encoder.Process(tone.data() + frame * 320, packet.data(), 640, 1000, false);
        ASSERT_GT(length, 0);
        packet.resize(static_cast<std::size_t>(length));
        packets.push_back(packet);
    }
    // The first six frames as a receiver without loss hears them.
    CAudioCodecOpus clean(OpusInitCommand(320, 1, 16000, 1));
    std::vector<std::vector<std::int16_t>> heard;
    // Frames 0 to 6 are kept. Frame 5 is the one to be rebuilt, and frame 6 is what packet 6 gives
    // when decoded normally, the wrong answer for the flagged call.
    for (int frame = 0; frame < 7; ++frame)
    {
        std::vector<std::int16_t> out(320);
        ASSERT_EQ(clean.Process(packets[frame].data(), out.data(),
                                static_cast<int>(packets[frame].size()), 640, false),
                  1);
        heard.push_back(out);
    }
    CAudioCodecOpus lossy(OpusInitCommand(320, 1, 16000, 1));
    std::vector<std::int16_t> out(320);
    // Packets 0 to 4 bring this second decoder to the point where the first one stood before frame
    // 5. out is overwritten each time, and after the flagged call it holds the rebuilt frame.
    for (int frame = 0; frame < 5; ++frame)
        ASSERT_EQ(lossy.Process(packets[frame].data(), out.data(),
                                static_cast<int>(packets[frame].size()), 640, false),
                  1);
    // Packet 5 is lost; packet 6 arrives flagged.
    ASSERT_EQ(lossy.Process(packets[6].data(), out.data(), static_cast<int>(packets[6].size()), 640,
                            true),
              1);
    // Sum of squared sample differences to the frame now in out, which is captured by reference.
    // Differences of 3 and 4 in two samples add up to 25.
    const auto distance = [&out](const std::vector<std::int16_t>& frame)
    {
        double sum = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            sum += std::pow(double(out[i]) - frame[i], 2);
        return sum;
    };
    // Rebuilding is lossy, so the frames are not compared for equality. A quarter of the squared
    // error is half the error in amplitude, enough to tell frame 5 from frame 6.
    EXPECT_LT(distance(heard[5]), distance(heard[6]) / 4);
}

// A partner may send a packet shorter than the frame both sides agreed on
// (libopus's own encoder, 10 ms where 20 were agreed): the frame's rest is
// silence, not what the caller's buffer held.
TEST(OpusCodecTest, AShortPacketLeavesTheRestOfTheFrameSilent)
{
    int error = 0;
    OpusEncoder* partner = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &error);
    ASSERT_EQ(error, OPUS_OK);
    const auto tone = kltest::Sine(160, 16000, 440);
    kltest::Packet packet(400);
    const int length = opus_encode(partner, tone.data(), 160, packet.data(), 400);
    // Destroyed before the length is asserted: a failing ASSERT leaves the test at once and would
    // leak the encoder.
    opus_encoder_destroy(partner);
    ASSERT_GT(length, 0);
    CAudioCodecOpus decoder(OpusInitCommand(320, 1, 16000, 1));
    // Filled with a value that is not silence, so zeros in the second half prove that Process
    // wrote them.
    std::vector<std::int16_t> out(320, 0x7777);
    ASSERT_EQ(decoder.Process(packet.data(), out.data(), length, 640, false), 1);
    EXPECT_EQ(std::vector<std::int16_t>(out.begin() + 160, out.end()),
              std::vector<std::int16_t>(160, 0));
}

// A codec whose library object could not be made encodes and decodes
// nothing; its failures are logged on the first and every 200th.
TEST(OpusCodecTest, CodecWithoutLibraryObject)
{
    kltest::LogFileCapture log;
    klhelper::BCommand incomplete = OpusInitCommand(320, 1, 16000, 1);
    incomplete.RemoveParam(5);
    CAudioCodecOpus decoder(incomplete);
    EXPECT_EQ(decoder.GetMode(), IAudioCodec::ModeDecoder);
    EXPECT_EQ(decoder.GetActivity(), 0);
    const std::uint8_t packet[3] = {0x08, 0x01, 0x02};
    std::vector<std::int16_t> out(320);
    // The number of calls suits the log rule: failures 1 and 201 are written, the 199 between them
    // are not. With 200 calls there would be one line.
    for (int i = 0; i < 201; ++i)
        EXPECT_EQ(decoder.Process(packet, out.data(), 3, 640, false), 0);
    EXPECT_EQ(log.CountContaining("RA: CAudioCodecOpus error ("), 2u);
    EXPECT_TRUE(
        log.Contains("RA: CAudioCodecOpus error (1) on decoding buffer, decoder returned 0"));
    EXPECT_TRUE(
        log.Contains("RA: CAudioCodecOpus error (201) on decoding buffer, decoder returned 0"));

    struct Case
    {
        const char* name;
        OpusInitData settings;
        std::string logged;
    };
    // libopus takes neither 44100 Hz nor three channels, and those log 0. A frame size of 0 logs
    // the library's own error code instead, but Process returns 0 in all three cases, so callers
    // need to test for just one value.
    const Case encoders[] = {
        {"unsupported rate", OpusSettings(441, 44100, 1, 30000), "encoder returned 0"},
        {"three channels", OpusSettings(960, 48000, 3, 30000), "encoder returned 0"},
        {"no frame size", OpusSettings(0, 16000, 1, 30000),
         "encoder returned " + std::to_string(OPUS_BAD_ARG)},
    };
    for (const auto& c : encoders)
    {
        SCOPED_TRACE(c.name);
        // Each case has a log of its own, and each codec counts its own errors: the decoder above
        // reached 201, yet each new encoder starts at (1).
        kltest::LogFileCapture encoderLog;
        CAudioCodecOpus encoder(c.settings, nullptr);
        EXPECT_EQ(encoder.GetActivity(), 0);
        const auto pcm = kltest::Sine(2000, 16000, 440);
        std::vector<std::uint8_t> output(4000);
        EXPECT_EQ(encoder.Process(pcm.data(), output.data(), 4000, 4000, false), 0);
        EXPECT_TRUE(encoderLog.Contains(
            std::string("RA: CAudioCodecOpus error (1) on encoding buffer, ") + c.logged));
    }
}

// Our packets, each one 20-ms frame of a 16-kHz tone, wrapped in an Ogg Opus
// stream whose headers and granule positions the reference decoders accept:
// they give back the tone's length and frequency. Our own decoder too.
TEST(OpusCodecTest, OurPacketsPlayInReferenceDecoders)
{
    for (const char* tool : {"sox", "opusdec", "ffmpeg", "oggz-validate"})
        if (!kltest::ToolAvailable(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    kltest::TempDir folder;
    const auto tone = kltest::MakeToneWithSox(folder.Path(), 16000, 1.0, 440);
    ASSERT_TRUE(tone);
    ASSERT_EQ(tone->size(), 16000u);

    std::shared_ptr<IAudioCodec> encoder;
    auto command = std::make_shared<klhelper::BCommand>(84);
    IAudioCodec::Create(encoder, command, IAudioCodec::kCodecTypeOpus,
                        OpusSettings(320, 16000, 1, 30000));
    ASSERT_TRUE(encoder);

    // libopus's encoder delay, in 48-kHz samples as the header wants it.
    int error = 0;
    OpusEncoder* probe = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &error);
    ASSERT_EQ(error, OPUS_OK);
    opus_int32 lookahead = 0;
    opus_encoder_ctl(probe, OPUS_GET_LOOKAHEAD(&lookahead));
    opus_encoder_destroy(probe);
    // The probe counts in 16-kHz samples and 48000 / 16000 = 3, so a delay of 104 becomes a
    // pre-skip of 312.
    const int preSkip = lookahead * 3;

    // One frame of silence more, so that the delayed end of the tone is in
    // the stream; the last granule position cuts it to the tone's length.
    std::vector<std::int16_t> input = *tone;
    input.resize(input.size() + 320, 0);
    std::vector<kltest::OggPacket> packets;
    std::vector<kltest::Packet> ours;
    // The tone fills 50 frames and the silence is the 51st. The loop takes whole frames, so a tone
    // of uneven length would lose its tail here.
    for (std::size_t offset = 0; offset + 320 <= input.size(); offset += 320)
    {
        kltest::Packet packet(1000);
        const int length = encoder->Process(input.data() + offset, packet.data(), 640,
                                            static_cast<int>(packet.size()), false);
        ASSERT_GT(length, 0);
        packet.resize(static_cast<std::size_t>(length));
        ours.push_back(packet);
        // Ogg Opus positions count 48-kHz samples whatever the input rate, and name the end of
        // their packet. packets.size() is still the count before this one, so frame 0 gets 960 and
        // frame 50 gets 48960.
        packets.push_back({packet, static_cast<std::int64_t>(packets.size() + 1) * 960});
    }
    // Replaces the 48960 set in the loop. With a pre-skip of 312 it is 48312, and players drop the
    // first 312, which leaves 48000, exactly one second. It has to stay above the 48000 of the
    // packet before.
    packets.back().granule = preSkip + 48000;
    const auto stream = kltest::WriteOggStream(
        {kltest::OpusHeadPacket(1, preSkip, 16000), kltest::CommentPacket("OpusTags", "kl test")},
        packets);
    const std::string opusPath = folder.File("ours.opus");
    kltest::WriteFileBytes(opusPath, stream.data(), stream.size());

    EXPECT_EQ(
        kltest::RunProcess({"oggz-validate", opusPath}, kltest::ErrorOutput::Capture).exitStatus,
        0);

    struct Decoding
    {
        const char* name;
        std::vector<std::string> argv;
        std::string output;
        double snrFloorDb;
    };
    // Both tools write bare 16-bit mono samples at 16 kHz, the form ReadSamples and AnalyseTone
    // expect. A file header would be read as sound.
    const Decoding decodings[] = {
        {"opusdec",
         {"opusdec", "--quiet", "--no-dither", "--rate", "16000", opusPath,
          folder.File("opusdec.raw")},
         folder.File("opusdec.raw"),
         30.0},
        {"ffmpeg",
         {"ffmpeg", "-v", "error", "-y", "-i", opusPath, "-ar", "16000", "-ac", "1", "-f", "s16le",
          folder.File("ffmpeg.raw")},
         folder.File("ffmpeg.raw"),
         // ffmpeg's own decoder (not libopus) was seen at 22 dB on other
         // samples of the tone, where libopus switches from SILK to CELT.
         20.0},
    };
    for (const auto& decoding : decodings)
    {
        SCOPED_TRACE(decoding.name);
        const auto result = kltest::RunProcess(decoding.argv, kltest::ErrorOutput::Capture);
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const auto samples = kltest::ReadSamples(decoding.output);
        // The granule positions decide the length: pre-skip dropped at the
        // start, the padding at the end.
        EXPECT_NEAR(static_cast<double>(samples.size()), 16000.0, 2.0);
        const auto report = kltest::AnalyseTone(decoding.output, 16000);
        if (!report)
            GTEST_SKIP() << "python3 with numpy is not installed";
        EXPECT_NEAR(report->frequency, 440.0, 1.0);
        EXPECT_GT(report->snrDb, decoding.snrFloorDb);
    }

    std::shared_ptr<IAudioCodec> decoder;
    IAudioCodec::CreateDecoder(decoder, command);
    ASSERT_TRUE(decoder);
    // Our decoder gives the bare frames, 51 * 320 = 16320 samples, with the encoder's delay still
    // at the start. So the length is not checked, and AnalyseTone passes over the first 0.1 s.
    std::vector<std::int16_t> decoded;
    for (const auto& packet : ours)
    {
        std::vector<std::int16_t> frame(320);
        ASSERT_EQ(decoder->Process(packet.data(), frame.data(), static_cast<int>(packet.size()),
                                   640, false),
                  1);
        decoded.insert(decoded.end(), frame.begin(), frame.end());
    }
    kltest::WriteSamples(folder.File("ours.raw"), decoded);
    const auto report = kltest::AnalyseTone(folder.File("ours.raw"), 16000);
    ASSERT_TRUE(report);
    EXPECT_NEAR(report->frequency, 440.0, 1.0);
    EXPECT_GT(report->snrDb, 30.0);
}

// opusenc's packets of the same tone, taken out of its Ogg stream, decode
// with our decoder.
TEST(OpusCodecTest, DecodesTheReferenceEncodersPackets)
{
    for (const char* tool : {"sox", "opusenc"})
        if (!kltest::ToolAvailable(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    kltest::TempDir folder;
    // The samples are not needed, but the call has to run: opusenc reads the tone.raw it leaves in
    // the folder.
    ASSERT_TRUE(kltest::MakeToneWithSox(folder.Path(), 16000, 1.0, 440));
    const std::string opusPath = folder.File("theirs.opus");
    // Raw input carries no format, so rate, channels and sample size are spelled out. The frame
    // size matters too: our decoder is set up for 320 samples, which is 20 ms at 16 kHz.
    const auto encoded = kltest::RunProcess(
        {"opusenc", "--quiet", "--raw", "--raw-rate", "16000", "--raw-chan", "1", "--raw-bits",
         "16", "--framesize", "20", "--bitrate", "32", folder.File("tone.raw"), opusPath},
        kltest::ErrorOutput::Capture);
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.output;

    const auto packets = kltest::ReadOggStream(kltest::ReadFileBytes(opusPath));
    ASSERT_GT(packets.size(), 2u);
    ASSERT_EQ(std::string(packets[0].bytes.begin(), packets[0].bytes.begin() + 8), "OpusHead");
    ASSERT_EQ(std::string(packets[1].bytes.begin(), packets[1].bytes.begin() + 8), "OpusTags");
    // Pre-skip sits in bytes 10 and 11 of the header, low byte first: 0x38 and 0x01 give 56 + 256
    // = 312.
    const int preSkip = packets[0].bytes[10] | (packets[0].bytes[11] << 8);

    CAudioCodecOpus decoder(OpusInitCommand(320, 1, 16000, 1));
    std::vector<std::int16_t> decoded;
    for (std::size_t i = 2; i < packets.size(); ++i)
    {
        std::vector<std::int16_t> frame(320);
        ASSERT_EQ(decoder.Process(packets[i].bytes.data(), frame.data(),
                                  static_cast<int>(packets[i].bytes.size()), 640, false),
                  1)
            << "packet " << i;
        decoded.insert(decoded.end(), frame.begin(), frame.end());
    }
    // The stream holds at least the tone past the encoder's delay.
    EXPECT_GE(decoded.size() + 320, 16000u + static_cast<std::size_t>(preSkip / 3));
    kltest::WriteSamples(folder.File("decoded.raw"), decoded);
    const auto report = kltest::AnalyseTone(folder.File("decoded.raw"), 16000);
    if (!report)
        GTEST_SKIP() << "python3 with numpy is not installed";
    EXPECT_NEAR(report->frequency, 440.0, 1.0);
    EXPECT_GT(report->snrDb, 30.0);
}

}  // namespace
