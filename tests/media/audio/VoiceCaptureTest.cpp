/*
 * Checks VoiceCaptureMac, which sets up a voice unit, takes its frames by callback and passes them
 * to an output port while started, and the encoding pipelines that can follow it.
 * SteppedCaptureUnit replaces the unit where call order and exact frame numbers matter; the other
 * capture tests run a KLAudioUnit on a headless device, paced by its clock or stepped. Initialize
 * comes before Start, and destroying the source stops the device, since Stop only ends the passing
 * of frames. The last test follows a tone through the Speex and Opus chains into reference
 * decoders.
 */
#include "media/audio/capture/VoiceCaptureMac.h"

#include <opus/opus.h>

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "media/audio/capture/ControlDataMuteChannel.h"
#include "media/audio/capture/IVoiceSenderEncodingPipeline.h"
#include "media/audio/devices/KLAudioUnit.h"
#include "media/pipeline/stages/DelegatingFilter.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/DataTypeAudioFrame.h"
#include "media/voip/filters/DataFusionFilter.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "platform/audio/HeadlessVoiceDevice.h"
#include "tests/media/audio/AudioCaptureTestSupport.h"
#include "tests/media/voip/codecs/CodecTestSupport.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klmultimedia::IVoiceSenderEncodingPipeline;
using klmultimedia::VoiceCaptureMac;

// A voice unit the test steps: it records the calls it gets and delivers the
// frames the test gives it to the registered callback.
class SteppedCaptureUnit : public klmultimedia::IVoiceCaptureUnit
{
public:
    void SetCaptureCallback(FrameCallback callback) override
    {
        calls += "callback ";
        m_callback = std::move(callback);
    }
    void SetFormat(const klmultimedia::AudioDeviceFormat& format) override
    {
        calls += "format " + std::to_string(format.sampleRate) + " ";
    }
    void SetChunkSize(std::int32_t bytes) override
    {
        calls += "chunk " + std::to_string(bytes) + " ";
    }
    void SetOutputDevice(const klmultimedia::AudioDeviceIdentifier&) override
    {
        calls += "output ";
    }
    void SetInputDevice(const klmultimedia::AudioDeviceIdentifier&) override { calls += "input "; }
    bool StartInput() override
    {
        calls += "start";
        return startSucceeds;
    }
    bool StopInput() override
    {
        calls += " stop";
        return true;
    }
    // An empty std::function throws when called, so a frame delivered before a callback is set is
    // dropped. The callback stays registered after the capture is destroyed, which lets a test
    // deliver a late frame.
    void Deliver(const std::shared_ptr<klmultimedia::AudioFrameMonoPCMInt16>& frame)
    {
        if (m_callback)
            m_callback(frame);
    }

    // Each call adds its word and any number it got, so one comparison checks calls, values and
    // order together. The start has no space behind it and the stop has one in front, so the
    // string ends cleanly in both states.
    std::string calls;
    bool startSucceeds = true;

private:
    FrameCallback m_callback;
};

// The factory hands out the unit the test holds, so the test can read its calls and deliver
// frames. The device identifiers are empty because the stepped unit ignores them; 640 bytes of
// 16-bit mono are 320 samples, or 20 ms at 16 kHz.
std::unique_ptr<VoiceCaptureMac> MakeSteppedCapture(const std::shared_ptr<SteppedCaptureUnit>& unit)
{
    return std::make_unique<VoiceCaptureMac>(
        klmultimedia::AudioDeviceIdentifier(), klmultimedia::AudioDeviceIdentifier(),
        klmultimedia::AudioFormat(16000, 16, 1), 640, [unit] { return unit; });
}

// 20-ms capture of the default devices through a voice unit of the test's.
std::unique_ptr<VoiceCaptureMac> CaptureOverVoiceUnit(
    const std::shared_ptr<klmultimedia::KLAudioUnit>& voiceUnit)
{
    return std::make_unique<VoiceCaptureMac>(
        klmultimedia::AudioDeviceIdentifier::DefaultInputDevice(),
        klmultimedia::AudioDeviceIdentifier::DefaultOutputDevice(),
        klmultimedia::AudioFormat(16000, 16, 1), 640,
        [voiceUnit] { return klmultimedia::MakeVoiceCaptureUnit(voiceUnit); });
}

// Initialize returns what StartInput returned, and the destructor stops the input even after a
// failed start. Callback, format, chunk size and devices are set before the start, so the first
// frame already finds them in place.
TEST(VoiceCaptureTest, InitializeSetsUpAndStartsTheUnit)
{
    for (const bool starts : {true, false})
    {
        SCOPED_TRACE(starts);
        auto unit = std::make_shared<SteppedCaptureUnit>();
        unit->startSucceeds = starts;
        auto capture = MakeSteppedCapture(unit);
        EXPECT_EQ(unit->calls, "");  // construction touches no hardware
        EXPECT_EQ(capture->GetFrameSamples(), 320u);
        EXPECT_EQ(capture->Initialize(), starts);
        EXPECT_EQ(unit->calls, "callback format 16000 chunk 640 output input start");
        capture.reset();
        EXPECT_EQ(unit->calls, "callback format 16000 chunk 640 output input start stop");
    }
    // With no factory there is no unit to set up, and Initialize reports that as a failure.
    VoiceCaptureMac withoutUnit(klmultimedia::AudioDeviceIdentifier(),
                                klmultimedia::AudioDeviceIdentifier(),
                                klmultimedia::AudioFormat(16000, 16, 1), 640, nullptr);
    EXPECT_FALSE(withoutUnit.Initialize());
}

// Frames pass only between Start and Stop, each once and in delivery order,
// and only with an output; a frame the unit delivers after the source is
// gone goes nowhere.
TEST(VoiceCaptureTest, StartAndStopOpenAndShutTheDoor)
{
    auto unit = std::make_shared<SteppedCaptureUnit>();
    auto capture = MakeSteppedCapture(unit);
    ASSERT_TRUE(capture->Initialize());
    kltest::CapturedUnits out;
    // Each delivered frame takes the next number whether it is passed on or not, so the numbers
    // that arrive tell which frames were dropped.
    std::int32_t next = 0;
    const auto deliver = [&](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto frame = std::make_shared<klmultimedia::AudioFrameMonoPCMInt16>(16000, 320);
            frame->SetSequenceNumber(next++);
            unit->Deliver(frame);
        }
    };
    capture->Start();
    deliver(2);  // no output yet
    capture->SetOutput(out.Port());
    capture->Stop();
    deliver(3);
    capture->Start();
    deliver(4);
    capture->Stop();
    deliver(1);
    capture->Start();
    deliver(1);
    ASSERT_EQ(out.Pattern(), "FFFFF");
    std::vector<std::int32_t> numbers;
    for (const auto& unitOut : out.Units())
        numbers.push_back(unitOut->GetSequenceNumber());
    // Frames 0 and 1 found no output; 2 to 4 and 9 came while the source was stopped. 5 to 8 and
    // 10 fell between Start and Stop with the output set.
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{5, 6, 7, 8, 10}));
    capture.reset();
    // The unit still holds the callback, so it runs with the source gone and must notice that
    // without touching it.
    deliver(1);
    EXPECT_EQ(out.Units().size(), 5u);
}

// The first status has no port to go to and is dropped, not kept for later, so a single 0 arrives.
// A status needs neither Initialize nor Start.
TEST(VoiceCaptureTest, SendSenderStatusNeedsAnOutput)
{
    auto unit = std::make_shared<SteppedCaptureUnit>();
    auto capture = MakeSteppedCapture(unit);
    capture->SendSenderStatus(0);
    kltest::CapturedUnits out;
    capture->SetOutput(out.Port());
    capture->SendSenderStatus(0);
    EXPECT_EQ(out.Pattern(), "0");
}

// Create picks the chain by version, returns its input and fills in its output filter and the
// command that describes the codec. The user settings are installed first because the Speex
// packing is taken from them.
TEST(VoiceCaptureTest, EncodingPipelineByVersion)
{
    kltest::ScopedIpcEndpoint cleanup(nullptr);
    kltest::SettingsTestHome home;
    auto settings = std::make_shared<kltest::TestUserSettings>();
    klshared::SetUserSettings(settings);
    const auto format =
        klmultimedia::DataTypeAudioFramePCM::Create(klmultimedia::AudioFormat(16000, 16, 1), 20);
    // For a version it does not know, Create returns null and leaves the caller's filter and
    // command as they were. 3 is among these, so callers must pass the constant VersionV3 and not
    // the number in its name.
    for (const int version : {0, 3, -1})
    {
        SCOPED_TRACE(version);
        auto untouchedFilter = std::make_shared<MultimediaPipeline::DelegatingFilter>(nullptr);
        std::shared_ptr<MultimediaPipeline::IFilter> output = untouchedFilter;
        auto command = std::make_shared<klhelper::BCommand>(7);
        EXPECT_FALSE(
            IVoiceSenderEncodingPipeline::Create(version, format, output, nullptr, command));
        EXPECT_EQ(output, untouchedFilter);
        EXPECT_EQ(command->GetCommandType(), 7);
    }

    std::shared_ptr<MultimediaPipeline::IFilter> speexOutput;
    std::shared_ptr<klhelper::BCommand> speexCommand;
    const auto speexInput = IVoiceSenderEncodingPipeline::Create(
        IVoiceSenderEncodingPipeline::VersionV1, format, speexOutput, nullptr, speexCommand);
    // The Speex chain has two ends: frames enter a merger that joins several into one packet, and
    // the packets leave by another filter. A caller feeds the first and connects the second.
    EXPECT_TRUE(std::dynamic_pointer_cast<MultimediaPipeline::DataFusionFilter>(speexInput));
    EXPECT_TRUE(std::dynamic_pointer_cast<MultimediaPipeline::DelegatingFilter>(speexOutput));
    ASSERT_TRUE(speexCommand);
    EXPECT_EQ(speexCommand->GetCommandType(), 41);
    EXPECT_EQ(speexCommand->GetParamUInt(26).second, 4u);  // frames per packet

    // The frames per packet follow "MultiMedia\\AudioSpxFpp": with 2, four
    // frames leave as two packets. A count below one would leave the merger
    // and the announced count apart: the default serves.
    const struct
    {
        int setting;
        const char* packets;
        std::uint32_t announced;
    } packings[] = {{2, "EE", 2}, {0, "E", 4}, {-3, "E", 4}};
    for (const auto& packing : packings)
    {
        SCOPED_TRACE(packing.setting);
        // The property must be set before Create, because the announced count is already in the
        // command when Create returns; each setting therefore gets a pipeline of its own.
        settings->SetProperty(L"MultiMedia\\AudioSpxFpp", klhelper::PropertyValue(packing.setting),
                              true, klhelper::ChangedByLogic);
        std::shared_ptr<MultimediaPipeline::IFilter> packedOutput;
        std::shared_ptr<klhelper::BCommand> packedCommand;
        const auto packedInput = IVoiceSenderEncodingPipeline::Create(
            IVoiceSenderEncodingPipeline::VersionV1, format, packedOutput, nullptr, packedCommand);
        kltest::CapturedUnits packets;
        packedOutput->SetOutput(packets.Port());
        // Four frames make two full packets at 2 each or one at the default of 4, so no
        // part-filled packet stays in the merger to blur the count.
        const auto tone = kltest::Sine(4 * 320, 16000, 440);
        for (int frame = 0; frame < 4; ++frame)
            packedInput->Process(kltest::MakeCaptureFrame(tone.data() + frame * 320, 320));
        EXPECT_EQ(packets.Pattern(), packing.packets);
        EXPECT_EQ(packedCommand->GetParamUInt(26).second, packing.announced);
    }

    std::shared_ptr<MultimediaPipeline::IFilter> opusOutput;
    // The command goes in with type 41 and comes out with 84: Create puts its own type in place of
    // the caller's. The tone test passes a null command instead.
    std::shared_ptr<klhelper::BCommand> opusCommand = std::make_shared<klhelper::BCommand>(41);
    const auto opusInput = IVoiceSenderEncodingPipeline::Create(
        IVoiceSenderEncodingPipeline::VersionV3, format, opusOutput, nullptr, opusCommand);
    EXPECT_TRUE(opusInput);
    // A packet holds one frame, so nothing has to be merged and a single filter is both input and
    // output.
    EXPECT_EQ(opusInput, opusOutput);
    EXPECT_EQ(opusCommand->GetCommandType(), 84);
    // The codec's parameters 1 to 5: type, frame size, channels, rate, frames a packet.
    const std::pair<std::uint8_t, std::uint32_t> opusParameters[] = {
        {1, 6}, {2, 320}, {3, 1}, {4, 16000}, {5, 1}};
    for (const auto& [number, value] : opusParameters)
        EXPECT_EQ(opusCommand->GetParamUInt(number).second, value) << int(number);

    const auto init = klmultimedia::VoiceSenderV3EncodingPipeline::MakeOpusInitData(format);
    // The frame size counts samples: 20 ms at 16 kHz are 320.
    EXPECT_EQ(init.frameSize, 320);
    EXPECT_EQ(init.sampleRate, 16000);
    EXPECT_EQ(init.channels, 1);
    EXPECT_EQ(init.bitrate, 30000);
    EXPECT_EQ(init.framesPerPacket, 1);
    EXPECT_EQ(init.application, 2);
    // In-band redundancy lets a receiver rebuild a lost packet from the one after it.
    EXPECT_TRUE(init.inbandFec);
}

// The stand-in microphone paced by its real-time clock: the controlling
// thread starts, stops and rewires the source while the device thread
// delivers; frames arrive whole and in capture order, none after the last
// Stop, and destroying the source stops the device it runs on.
TEST(VoiceCaptureTest, RealTimeDeviceWhileTheStrandStartsAndStops)
{
    klplatform::HeadlessAudioHardware::Standin().Restore();
    auto device = std::make_shared<klplatform::HeadlessVoiceDevice>();
    device->SetMicrophoneTone(440, 0.5f);
    const auto voiceUnit = std::make_shared<klmultimedia::KLAudioUnit>(device);
    auto capture = CaptureOverVoiceUnit(voiceUnit);
    ASSERT_TRUE(capture->Initialize());

    // Filled on the device's thread and read on the test's, so the fields are touched only under
    // the mutex.
    struct Arrivals
    {
        std::mutex mutex;
        std::vector<std::int64_t> stamps;
        bool wrongSize = false;
    };
    // The port's callback shares ownership, so the object lives as long as the port does, even if
    // a frame lands late.
    auto arrivals = std::make_shared<Arrivals>();
    const auto port = std::make_shared<MultimediaPipeline::PipeInputPort>(
        [arrivals](const MultimediaPipeline::DataPtr& data)
        {
            // The unchecked cast relies on this test sending nothing but captured frames; a sender
            // status would come through the same port as another type.
            const auto& frame = static_cast<const klmultimedia::AudioFrameMonoPCMInt16&>(*data);
            const std::lock_guard<std::mutex> lock(arrivals->mutex);
            arrivals->wrongSize |= frame.GetSampleCount() != 320;
            arrivals->stamps.push_back(frame.GetTimeStamp());
        });
    const auto arrived = [&]
    {
        // Locks for itself, so it must not be called with the mutex already held.
        const std::lock_guard<std::mutex> lock(arrivals->mutex);
        return arrivals->stamps.size();
    };
    capture->SetOutput(port);
    for (int round = 0; round < 3; ++round)
    {
        capture->Start();
        // The stamps of earlier rounds stay in the list, so each wait counts from the number just
        // read.
        auto before = arrived();
        ASSERT_TRUE(kltest::WaitUntil([&] { return arrived() >= before + 3; }));
        // Rewired while frames flow: the port is swapped atomically.
        capture->SetOutput(nullptr);
        // Longer than one 20-ms frame, so the source normally meets the null output with a frame
        // in hand.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        capture->SetOutput(port);
        before = arrived();
        ASSERT_TRUE(kltest::WaitUntil([&] { return arrived() >= before + 2; }));
        capture->Stop();
    }
    // A frame in flight at Stop may still land; then nothing more, though
    // the output stays set.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const auto settled = arrived();
    // Five frame times: a source that still let frames through would show up here.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(arrived(), settled);
    // Stop shuts the source but leaves the device running; destroying the source is what stops it.
    EXPECT_TRUE(device->IsRunning());
    capture.reset();
    EXPECT_FALSE(device->IsRunning());

    const std::lock_guard<std::mutex> lock(arrivals->mutex);
    EXPECT_FALSE(arrivals->wrongSize);
    // Gaps are allowed, as the frames that met the null output or a stopped source are missing;
    // only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(arrivals->stamps.begin(), arrivals->stamps.end()));
}

// The packets are the encoded payloads alone, for the decoders. The pattern has a letter for
// control units too, so their place among the packets can be checked.
struct CaptureEncodedStream
{
    std::vector<kltest::Packet> packets;
    std::string pattern;
};

// Status and mute units lie in the same list, so the kind is tested before the cast. A payload is
// raw bytes with no end mark, so its length bounds the copy.
CaptureEncodedStream CollectCaptureEncoded(const kltest::CapturedUnits& out)
{
    CaptureEncodedStream stream{{}, out.Pattern()};
    for (const auto& unit : out.Units())
        if (unit->GetKind() == MultimediaPipeline::DataKindEncodedAudioFrame)
        {
            const auto& frame = static_cast<const klmultimedia::AudioFrameEncoded&>(*unit);
            stream.packets.emplace_back(frame.GetPayload().get(),
                                        frame.GetPayload().get() + frame.GetPayloadLength());
        }
    return stream;
}

// A sox tone in the stand-in microphone, through the voice unit, the capture
// source and both encoding chains, with the start and stop statuses and a
// mute unit around it: the control units keep their places, Speex packs four
// 20-ms frames a packet and Opus one, and the reference decoders give the
// tone back at 440 Hz.
TEST(VoiceCaptureTest, ToneLeavesThroughBothEncodersAndDecodesAt440Hz)
{
    for (const char* tool : {"sox", "speexdec", "opusdec"})
        if (!kltest::ToolAvailable(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    kltest::TempDir folder;
    const std::string wav = folder.File("tone.wav");
    // 1.04 s at 50 frames a second are 52 frames, a multiple of four, so Speex gets 13 full
    // packets and nothing stays behind in its merger. -D turns off dither, which would add noise
    // to the tone.
    ASSERT_EQ(kltest::RunProcess({"sox", "-D", "-n", "-r", "16000", "-c", "1", "-b", "16", wav,
                                  "synth", "1.04", "sine", "440", "vol", "0.5"},
                                 kltest::ErrorOutput::Capture)
                  .exitStatus,
              0);
    klplatform::HeadlessAudioHardware::Standin().Restore();
    auto device = std::make_shared<klplatform::HeadlessVoiceDevice>();
    // Stepped, the device delivers on Step and not by the clock, so the number of encoded frames
    // is exact.
    device->SetPacing(klplatform::HeadlessVoiceDevice::Pacing::Stepped);
    std::string wavError;
    ASSERT_TRUE(device->SetMicrophoneFile(wav, &wavError)) << wavError;
    const auto voiceUnit = std::make_shared<klmultimedia::KLAudioUnit>(device);

    const auto format =
        klmultimedia::DataTypeAudioFramePCM::Create(klmultimedia::AudioFormat(16000, 16, 1), 20);
    std::shared_ptr<MultimediaPipeline::IFilter> speexOutput;
    std::shared_ptr<klhelper::BCommand> speexCommand;
    const auto speexInput = IVoiceSenderEncodingPipeline::Create(
        IVoiceSenderEncodingPipeline::VersionV1, format, speexOutput, nullptr, speexCommand);
    std::shared_ptr<MultimediaPipeline::IFilter> opusOutput;
    std::shared_ptr<klhelper::BCommand> opusCommand;
    const auto opusInput = IVoiceSenderEncodingPipeline::Create(
        IVoiceSenderEncodingPipeline::VersionV3, format, opusOutput, nullptr, opusCommand);
    ASSERT_TRUE(speexInput && opusInput);
    kltest::CapturedUnits speexOut;
    kltest::CapturedUnits opusOut;
    speexOutput->SetOutput(speexOut.Port());
    opusOutput->SetOutput(opusOut.Port());

    auto capture = CaptureOverVoiceUnit(voiceUnit);
    ASSERT_TRUE(capture->Initialize());
    std::size_t frameSamples = 0;
    capture->SetOutput(std::make_shared<MultimediaPipeline::PipeInputPort>(
        [&](const MultimediaPipeline::DataPtr& data)
        {
            if (data->GetKind() == MultimediaPipeline::DataKindMonoPCMFrame)
                frameSamples = static_cast<std::size_t>(
                    static_cast<const klmultimedia::AudioFrameMonoPCMInt16&>(*data)
                        .GetSampleCount());
            // Both chains get the same unit, so one capture run serves both encoders.
            speexInput->Process(data);
            opusInput->Process(data);
        }));
    // Sent before Start, the status comes ahead of the first frame; the closing one is sent after
    // Stop to follow the last.
    capture->SendSenderStatus(1);
    capture->Start();
    for (int frame = 0; frame < 52; ++frame)
        ASSERT_TRUE(device->Step());
    capture->Stop();
    ASSERT_TRUE(device->Step());  // dropped: the source is stopped
    capture->SendSenderStatus(0);
    EXPECT_EQ(frameSamples, 320u);
    // The mute unit goes straight into both encoder inputs, not through the source, and so comes
    // after the closing status.
    const auto mute = std::make_shared<klmultimedia::ControlDataMuteChannel>(51);
    speexInput->Process(mute);
    opusInput->Process(mute);

    capture.reset();
    EXPECT_FALSE(device->IsRunning());
    const auto speex = CollectCaptureEncoded(speexOut);
    const auto opus = CollectCaptureEncoded(opusOut);
    // 52 frames at four a packet make 13 Speex packets, at one a packet 52 for Opus. A control
    // unit that overtook a packet or got lost would change the string.
    EXPECT_EQ(speex.pattern, "1" + std::string(13, 'E') + "0M");
    EXPECT_EQ(opus.pattern, "1" + std::string(52, 'E') + "0M");

    std::vector<kltest::OggPacket> speexPackets;
    // The position given with each packet is the sample count at its end: 4 * 320 = 1280 a packet,
    // so the thirteenth ends at 16640, the whole tone.
    for (std::size_t i = 0; i < speex.packets.size(); ++i)
        speexPackets.push_back({speex.packets[i], static_cast<std::int64_t>(i + 1) * 1280});
    const auto speexStream = kltest::WriteOggStream(
        {kltest::SpeexHeaderPacket(4), kltest::CommentPacket("", "kl test")}, speexPackets);
    kltest::WriteFileBytes(folder.File("capture.spx"), speexStream.data(), speexStream.size());

    int error = 0;
    // A throwaway encoder with the same rate and channel count is asked for its lookahead, which
    // the Opus header needs as the number of samples a decoder skips at the start.
    OpusEncoder* probe = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &error);
    ASSERT_EQ(error, OPUS_OK);
    opus_int32 lookahead = 0;
    opus_encoder_ctl(probe, OPUS_GET_LOOKAHEAD(&lookahead));
    opus_encoder_destroy(probe);
    std::vector<kltest::OggPacket> opusPackets;
    // Ogg Opus counts positions in 48-kHz samples whatever the input rate, so 20 ms are 960, not
    // 320.
    for (std::size_t i = 0; i < opus.packets.size(); ++i)
        opusPackets.push_back({opus.packets[i], static_cast<std::int64_t>(i + 1) * 960});
    // The lookahead is in 16-kHz samples and the header's skip count in 48-kHz ones, hence the
    // factor of 3: 104 would become 312.
    const auto opusStream = kltest::WriteOggStream({kltest::OpusHeadPacket(1, lookahead * 3, 16000),
                                                    kltest::CommentPacket("OpusTags", "kl test")},
                                                   opusPackets);
    kltest::WriteFileBytes(folder.File("capture.opus"), opusStream.data(), opusStream.size());

    struct Decoding
    {
        std::vector<std::string> argv;
        std::string output;
    };
    // opusdec is told to resample to 16 kHz, so both outputs can be held against the same sample
    // count and analysed at the same rate.
    const Decoding decodings[] = {
        {{"speexdec", folder.File("capture.spx"), folder.File("speex.raw")},
         folder.File("speex.raw")},
        {{"opusdec", "--quiet", "--no-dither", "--rate", "16000", folder.File("capture.opus"),
          folder.File("opus.raw")},
         folder.File("opus.raw")},
    };
    for (const auto& decoding : decodings)
    {
        SCOPED_TRACE(decoding.argv[0]);
        const auto result = kltest::RunProcess(decoding.argv, kltest::ErrorOutput::Capture);
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        // 52 frames of 320 samples are 16640. The slack of 400 leaves room for codec delay and
        // trimming, but not for a missing Speex packet of 1280.
        EXPECT_NEAR(static_cast<double>(kltest::ReadSamples(decoding.output).size()), 16640.0,
                    400.0);
        const auto report = kltest::AnalyseTone(decoding.output, 16000);
        if (!report)
            GTEST_SKIP() << "python3 with numpy is not installed";
        EXPECT_NEAR(report->frequency, 440.0, 1.0);
        EXPECT_GT(report->snrDb, 20.0);
    }
}

}  // namespace
