/*
 * Checks the Speex codec class: which settings reach libspeex and in what order, what the init
 * command tells a receiver, and how encoder and decoder behave alone and with speexenc and
 * speexdec. The encoder reads the user settings while it is built, so they have to be installed
 * first, and it hands back a new BCommand from which decoders are built. Process works on whole
 * packets, by default four frames of 320 samples, with sizes in bytes. The decoder returns 0 for
 * success as well as for a buffer that is too small, so tests look at the samples written.
 */
#include <speex/speex.h>
#include <speex/speex_header.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "media/voip/codecs/AudioCodecInitCommand.h"
#include "media/voip/codecs/CAudioCodecSpeex.h"
#include "media/voip/commands/VoIPVersion.h"
#include "tests/media/voip/codecs/CodecTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{
namespace codecinit = klmultimedia::audiocodecinit;

using klmultimedia::CAudioCodecSpeex;
using klmultimedia::IAudioCodec;
using klmultimedia::SpeexEncoderSettings;
using Control = SpeexEncoderSettings::Control;

// 20 ms at 16 kHz, the frame of libspeex's wideband mode. Sizes given to Process are in bytes and
// need a further factor of 2.
constexpr int kSpeexFrame = 320;

// The command is passed as a reference to the pointer because the constructor puts a new object
// there; a null pointer will do. A framesPerPacket of 0 leaves the choice to the user setting or
// the default of 4, while a caller's 3 overrides both.
std::shared_ptr<CAudioCodecSpeex> MakeEncoder(int framesPerPacket,
                                              std::shared_ptr<klhelper::BCommand>& command)
{
    return std::make_shared<CAudioCodecSpeex>(framesPerPacket, command);
}

// Order counts as well as content. isFloat says which of the two value fields is in use, and the
// other is ignored. Floats are compared exactly, which works because 5.0 is stored without
// rounding.
bool SameControls(const std::vector<Control>& a, const std::vector<Control>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].request != b[i].request || a[i].isFloat != b[i].isFloat ||
            (a[i].isFloat ? a[i].floatValue != b[i].floatValue : a[i].value != b[i].value))
            return false;
    return true;
}

TEST(SpeexCodecTest, DefaultSettingsAreAppliedInOrder)
{
    const SpeexEncoderSettings defaults;
    EXPECT_TRUE(SameControls(defaults.EncoderControls(), {{SPEEX_SET_COMPLEXITY, 4, 0, false},
                                                          {SPEEX_SET_VBR_QUALITY, 0, 5.0f, true},
                                                          {SPEEX_SET_VBR, 1, 0, false},
                                                          {SPEEX_SET_BITRATE, 16384, 0, false},
                                                          {SPEEX_SET_VAD, 1, 0, false},
                                                          {SPEEX_SET_DTX, 1, 0, false}}));
    SpeexEncoderSettings constant;
    constant.vbr = 0;
    constant.quality = 7;
    // Without variable bit rate, the float VBR quality and the VBR switch give way to one integer
    // quality, so five requests remain. libspeex answers SPEEX_SET_BITRATE by choosing a quality
    // level that fits, so it must come after SPEEX_SET_QUALITY, which would undo it.
    EXPECT_TRUE(SameControls(constant.EncoderControls(), {{SPEEX_SET_COMPLEXITY, 4, 0, false},
                                                          {SPEEX_SET_QUALITY, 7, 0, false},
                                                          {SPEEX_SET_BITRATE, 16384, 0, false},
                                                          {SPEEX_SET_VAD, 1, 0, false},
                                                          {SPEEX_SET_DTX, 1, 0, false}}));

    // Without user settings the encoder packs the default 4 frames per
    // packet and says so.
    kltest::LogFileCapture log;
    std::shared_ptr<klhelper::BCommand> command;
    const auto encoder = MakeEncoder(0, command);
    EXPECT_EQ(encoder->GetFramesPerPacket(), 4);
    EXPECT_EQ(encoder->GetFrameSize(), kSpeexFrame);
    // 4 frames * 320 samples * 2 bytes = 2560, the sound of 80 ms.
    EXPECT_EQ(encoder->GetPacketPCMSize(), 4 * kSpeexFrame * 2);
    EXPECT_EQ(encoder->GetVariant(), 1);
    EXPECT_EQ(encoder->GetFormat(), klmultimedia::AudioFormat(16000, 16, 1));
    EXPECT_TRUE(log.Contains("CAudCodecSpeex:: fpp is 4 "));
}

TEST(SpeexCodecTest, InitCommandCarriesTheSettings)
{
    auto given = std::make_shared<klhelper::BCommand>(84);
    // Keeping the old pointer also keeps the old object alive, so the new command cannot land at
    // the same address and make the comparison below meaningless.
    const auto before = given;
    const auto encoder = MakeEncoder(0, given);
    ASSERT_TRUE(given);
    EXPECT_NE(given, before);  // replaced, not filled
    EXPECT_EQ(given->GetCommandType(), klmultimedia::VoiceCommandV1Init);
    // The first half of each pair is the size in bytes: one, four and two for these three
    // parameters, so the width is checked with the value.
    EXPECT_EQ(given->GetParamUChar(254), std::make_pair(1u, std::uint8_t{4}));
    EXPECT_EQ(given->GetParamUInt(245), std::make_pair(4u, 4u));
    EXPECT_EQ(given->GetParamUShort(codecinit::speex::kStreamMark),
              std::make_pair(2u, std::uint16_t{1}));
    // Even the on/off flags are stored in four bytes. The bit rate is in bytes per second: 2048 *
    // 8 is the 16384 that goes to SPEEX_SET_BITRATE.
    const std::pair<std::uint8_t, std::uint32_t> expected[] = {
        {codecinit::kCodecType, 1},
        {codecinit::speex::kBitsPerSample, 16},
        {codecinit::speex::kChannels, 1},
        {codecinit::speex::kSampleRate, 16000},
        {codecinit::speex::kVbr, 1},
        {codecinit::speex::kBitrate, 2048},
        {codecinit::speex::kComplexity, 4},
        {codecinit::speex::kQuality, 5},
        {codecinit::speex::kVad, 1},
        {codecinit::speex::kDtx, 1},
        {codecinit::speex::kFramesPerPacket, 4},
    };
    for (const auto& [number, value] : expected)
        EXPECT_EQ(given->GetParamUInt(number), std::make_pair(4u, value)) << int(number);
}

TEST(SpeexCodecTest, UserSettingsAndTheCallersFrameCount)
{
    kltest::ScopedIpcEndpoint cleanup(nullptr);
    kltest::SettingsTestHome home;
    auto settings = std::make_shared<kltest::TestUserSettings>();
    klshared::SetUserSettings(settings);
    settings->SetProperty(L"MultiMedia\\AudioSpxVbr", klhelper::PropertyValue(0), true,
                          klhelper::ChangedByLogic);
    settings->SetProperty(L"MultiMedia\\AudioSpxFpp", klhelper::PropertyValue(2), true,
                          klhelper::ChangedByLogic);
    settings->SetProperty(L"MultiMedia\\AudioSpxBitrate", klhelper::PropertyValue(1000), true,
                          klhelper::ChangedByLogic);

    // With 0 the setting's 2 is used. The encoder is a temporary and gone after its line; the
    // command lives on in fromSetting.
    std::shared_ptr<klhelper::BCommand> fromSetting;
    EXPECT_EQ(MakeEncoder(0, fromSetting)->GetFramesPerPacket(), 2);
    EXPECT_EQ(fromSetting->GetParamUInt(codecinit::speex::kVbr).second, 0u);
    EXPECT_EQ(fromSetting->GetParamUInt(codecinit::speex::kBitrate).second, 1000u);
    EXPECT_EQ(fromSetting->GetParamUInt(codecinit::speex::kFramesPerPacket).second, 2u);
    std::shared_ptr<klhelper::BCommand> fromCaller;
    // The caller's 3 wins over the setting's 2, and the command follows the caller, so a receiver
    // learns the count that was really packed.
    EXPECT_EQ(MakeEncoder(3, fromCaller)->GetFramesPerPacket(), 3);
    EXPECT_EQ(fromCaller->GetParamUInt(codecinit::speex::kFramesPerPacket).second, 3u);
}

TEST(SpeexCodecTest, DecoderMatchesOnlyItsOwnDescription)
{
    std::shared_ptr<klhelper::BCommand> command;
    const auto encoder = MakeEncoder(0, command);
    CAudioCodecSpeex decoder(*command);
    EXPECT_EQ(decoder.GetMode(), IAudioCodec::ModeDecoder);
    EXPECT_EQ(decoder.GetVariant(), 1);
    EXPECT_EQ(decoder.GetFramesPerPacket(), 4);
    EXPECT_EQ(decoder.GetPacketPCMSize(), 4 * kSpeexFrame * 2);
    EXPECT_TRUE(decoder.IsCompatible(*command));
    EXPECT_TRUE(encoder->IsCompatible(*command));

    for (const std::uint8_t number :
         {codecinit::speex::kBitsPerSample, codecinit::speex::kChannels,
          codecinit::speex::kSampleRate, codecinit::speex::kVbr, codecinit::speex::kBitrate,
          codecinit::speex::kComplexity, codecinit::speex::kQuality, codecinit::speex::kVad,
          codecinit::speex::kDtx, codecinit::speex::kFramesPerPacket})
    {
        SCOPED_TRACE(int(number));
        klhelper::BCommand changed = *command;
        changed.AddParamUInt(number, command->GetParamUInt(number).second + 1);
        EXPECT_FALSE(decoder.IsCompatible(changed));
        // None of these parameters is 0 in the default command, so a missing one, which is read as
        // 0, differs from the decoder's own.
        klhelper::BCommand missing = *command;
        missing.RemoveParam(number);
        EXPECT_FALSE(decoder.IsCompatible(missing));
    }
    // A missing value counts as 0 on both sides.
    klhelper::BCommand withoutDtx = *command;
    withoutDtx.RemoveParam(codecinit::speex::kDtx);
    EXPECT_TRUE(CAudioCodecSpeex(withoutDtx).IsCompatible(withoutDtx));
}

// A lost packet (or none) still gives a whole packet's frames: speex
// conceals each one.
TEST(SpeexCodecTest, LostPacketGivesFourConcealedFrames)
{
    std::shared_ptr<klhelper::BCommand> command;
    const auto encoder = MakeEncoder(0, command);
    CAudioCodecSpeex decoder(*command);
    const auto tone = kltest::Sine(4 * kSpeexFrame, 16000, 440);
    std::vector<std::uint8_t> packet(1000);
    const int length = encoder->Process(tone.data(), packet.data(), 4 * kSpeexFrame * 2,
                                        static_cast<int>(packet.size()), false);
    ASSERT_GT(length, 0);

    // A marker that shows which samples Process wrote. The 8 extra samples at the end stand guard
    // behind the four frames and are not part of the room it is told about.
    constexpr std::int16_t kUntouched = 0x7777;
    std::vector<std::int16_t> out(4 * kSpeexFrame + 8, kUntouched);
    const int room = 4 * kSpeexFrame * 2;
    // A first packet without loss gives the decoder a tone to carry on; a fresh decoder would have
    // nothing to continue from.
    EXPECT_EQ(decoder.Process(packet.data(), out.data(), length, room, false), 0);

    struct Case
    {
        const char* name;
        const void* input;
        int length;
        bool lost;
    };
    const Case cases[] = {
        {"lost flag with a packet", packet.data(), length, true},
        {"no packet", nullptr, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::fill(out.begin(), out.end(), kUntouched);
        EXPECT_EQ(decoder.Process(c.input, out.data(), c.length, room, c.lost), 0);
        // Concealment continues the tone: every sample of the four frames is
        // written, nothing past them.
        EXPECT_EQ(std::count(out.begin(), out.begin() + 4 * kSpeexFrame, kUntouched), 0);
        EXPECT_EQ(std::count(out.begin() + 4 * kSpeexFrame, out.end(), kUntouched), 8);
    }
    // One byte short of four frames also returns 0, the same as success, so the buffer is the
    // evidence: all 4 * 320 + 8 = 1288 markers must still be there.
    std::fill(out.begin(), out.end(), kUntouched);
    EXPECT_EQ(decoder.Process(packet.data(), out.data(), length, room - 1, false), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), kUntouched), static_cast<long>(out.size()));
}

// Variable bit rate shows in the packets: silence takes less room than a
// tone, while a constant rate gives every packet one size.
TEST(SpeexCodecTest, VariableBitRateShowsInThePackets)
{
    kltest::ScopedIpcEndpoint cleanup(nullptr);
    kltest::SettingsTestHome home;
    auto settings = std::make_shared<kltest::TestUserSettings>();
    klshared::SetUserSettings(settings);
    for (const int vbr : {1, 0})
    {
        SCOPED_TRACE(vbr);
        settings->SetProperty(L"MultiMedia\\AudioSpxVbr", klhelper::PropertyValue(vbr), true,
                              klhelper::ChangedByLogic);
        // Voice activity detection alone also shrinks silence.
        for (const wchar_t* key : {L"MultiMedia\\AudioSpxVad", L"MultiMedia\\AudioSpxDtx"})
            settings->SetProperty(key, klhelper::PropertyValue(0), true, klhelper::ChangedByLogic);
        std::shared_ptr<klhelper::BCommand> command;
        // Built anew in each round, because the settings are read at construction. One frame per
        // packet makes each size stand for one 20-ms frame.
        const auto encoder = MakeEncoder(1, command);
        std::vector<std::int16_t> signal = kltest::Sine(kSpeexFrame * 25, 16000, 440);
        signal.resize(kSpeexFrame * 50, 0);
        std::vector<int> sizes;
        for (int frame = 0; frame < 50; ++frame)
        {
            std::vector<std::uint8_t> packet(500);
            sizes.push_back(encoder->Process(signal.data() + frame * kSpeexFrame, packet.data(),
                                             kSpeexFrame * 2, 500, false));
        }
        // The tone fills frames 0 to 24. Packet 20 lies well inside it and packet 45 is twenty
        // frames into the silence, so both are clear of the start and of the change at frame 25.
        if (vbr)
            EXPECT_LT(sizes[45], sizes[20]);
        else
            EXPECT_EQ(sizes[45], sizes[20]);
    }
}

// Our packets in an Ogg Speex stream play in speexdec; speexenc's packets,
// taken out of its stream, decode with ours.
TEST(SpeexCodecTest, RoundTripsWithTheReferenceTools)
{
    for (const char* tool : {"sox", "speexenc", "speexdec"})
        if (!kltest::ToolAvailable(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    kltest::TempDir folder;
    const auto tone = kltest::MakeToneWithSox(folder.Path(), 16000, 1.0, 440);
    ASSERT_TRUE(tone);

    std::shared_ptr<IAudioCodec> encoder;
    std::shared_ptr<klhelper::BCommand> command;
    // The 4 frames per packet return in packetSamples and in the Speex header below; the three
    // have to agree, or speexdec would be told the wrong number of frames.
    IAudioCodec::Create(encoder, command, IAudioCodec::kCodecTypeSpeex, 4);
    ASSERT_TRUE(encoder);
    const std::size_t packetSamples = 4 * kSpeexFrame;
    std::vector<std::int16_t> input = *tone;
    // Rounds up to whole packets with integer division: (16000 + 1279) / 1280 = 13, so the tone
    // grows to 13 * 1280 = 16640 samples, of which the last 640 are silence.
    input.resize((input.size() + packetSamples - 1) / packetSamples * packetSamples, 0);
    std::vector<kltest::OggPacket> packets;
    for (std::size_t offset = 0; offset < input.size(); offset += packetSamples)
    {
        kltest::Packet packet(2000);
        const int length = encoder->Process(input.data() + offset, packet.data(),
                                            static_cast<int>(packetSamples * 2),
                                            static_cast<int>(packet.size()), false);
        ASSERT_GT(length, 0);
        packet.resize(static_cast<std::size_t>(length));
        // Speex positions count samples at the stream's own rate, here 16 kHz. The first packet
        // ends at 1280, and the last is held at 16000 rather than 16640, which marks the padding
        // as not part of the tone.
        packets.push_back(
            {packet, static_cast<std::int64_t>(std::min(offset + packetSamples, tone->size()))});
    }
    const auto stream = kltest::WriteOggStream(
        {kltest::SpeexHeaderPacket(4), kltest::CommentPacket("", "kl test")}, packets);
    kltest::WriteFileBytes(folder.File("ours.spx"), stream.data(), stream.size());
    const auto decoded =
        kltest::RunProcess({"speexdec", folder.File("ours.spx"), folder.File("speexdec.raw")},
                           kltest::ErrorOutput::Capture);
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.output;
    // The last granule position cuts the padded packet to the tone's length
    // (within a frame: speexdec plays whole frames).
    EXPECT_NEAR(static_cast<double>(kltest::ReadSamples(folder.File("speexdec.raw")).size()),
                16000.0, kSpeexFrame);
    const auto ours = kltest::AnalyseTone(folder.File("speexdec.raw"), 16000);
    if (!ours)
        GTEST_SKIP() << "python3 with numpy is not installed";
    EXPECT_NEAR(ours->frequency, 440.0, 1.0);
    EXPECT_GT(ours->snrDb, 20.0);

    // -w asks for wideband, whose frames are 320 samples, and --nframes 4 gives packets of the
    // size our decoder is set up for. tone.raw was left in the folder by MakeToneWithSox.
    const auto encoded =
        kltest::RunProcess({"speexenc", "--quiet", "-w", "--rate", "16000", "--le", "--16bit",
                            "--nframes", "4", folder.File("tone.raw"), folder.File("theirs.spx")},
                           kltest::ErrorOutput::Capture);
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.output;
    const auto theirs = kltest::ReadOggStream(kltest::ReadFileBytes(folder.File("theirs.spx")));
    ASSERT_GT(theirs.size(), 2u);
    // The library's reader takes a writable pointer; it reads a copy.
    std::vector<char> headerBytes(theirs[0].bytes.begin(), theirs[0].bytes.end());
    // The library allocates the header and returns null when the packet is not one it can read.
    // The caller owns it and has to give it back with speex_header_free.
    SpeexHeader* header =
        speex_packet_to_header(headerBytes.data(), static_cast<int>(headerBytes.size()));
    ASSERT_NE(header, nullptr);
    const int framesPerPacket = header->frames_per_packet;
    // Packet 0 is the header and packet 1 the comments; extra headers, if there are some, come
    // next. With none the sound starts at 2.
    const int firstAudio = 2 + header->extra_headers;
    EXPECT_EQ(header->rate, 16000);
    EXPECT_EQ(header->mode, SPEEX_MODEID_WB);
    // Freed before the next ASSERT, which leaves the test at once when it fails. The two values
    // still needed were copied out above.
    speex_header_free(header);
    ASSERT_EQ(framesPerPacket, 4);

    // A receiver's init command for that stream: the sender's settings do
    // not change what the decoder reads.
    klhelper::BCommand received(klmultimedia::VoiceCommandV1Init);
    for (const auto& [number, value] : std::vector<std::pair<std::uint8_t, std::uint32_t>>{
             {codecinit::kCodecType, 1},
             {codecinit::speex::kBitsPerSample, 16},
             {codecinit::speex::kChannels, 1},
             {codecinit::speex::kSampleRate, 16000},
             {codecinit::speex::kFramesPerPacket, 4}})
        received.AddParamUInt(number, value);
    std::shared_ptr<IAudioCodec> decoder;
    IAudioCodec::CreateDecoder(decoder, std::make_shared<klhelper::BCommand>(received));
    ASSERT_TRUE(decoder);
    std::vector<std::int16_t> samples;
    for (std::size_t i = static_cast<std::size_t>(firstAudio); i < theirs.size(); ++i)
    {
        std::vector<std::int16_t> frames(packetSamples);
        // The last packet ends in speexenc's terminator: its last frames
        // report the end of the stream.
        EXPECT_EQ(decoder->Process(theirs[i].bytes.data(), frames.data(),
                                   static_cast<int>(theirs[i].bytes.size()),
                                   static_cast<int>(packetSamples * 2), false),
                  i + 1 == theirs.size() ? -1 : 0)
            << "packet " << i;
        // The last packet's samples are kept although it returns -1, because its first frames can
        // hold the end of the tone.
        samples.insert(samples.end(), frames.begin(), frames.end());
    }
    // Twelve packets would give 15360 samples, so at least 13 must have been decoded.
    EXPECT_GE(samples.size(), 16000u);
    kltest::WriteSamples(folder.File("decoded.raw"), samples);
    const auto report = kltest::AnalyseTone(folder.File("decoded.raw"), 16000);
    ASSERT_TRUE(report);
    EXPECT_NEAR(report->frequency, 440.0, 1.0);
    EXPECT_GT(report->snrDb, 20.0);
}

}  // namespace
