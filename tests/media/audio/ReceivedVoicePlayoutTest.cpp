#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/bytes/ByteArray.h"
#include "core/wire/BCommand.h"
#include "media/audio/capture/IVoiceSenderEncodingPipeline.h"
#include "media/audio/devices/CoreAudioPushAudioBuffer.h"
#include "media/audio/devices/KLAudioUnit.h"
#include "media/audio/hub/AudioJitterBufferFilter.h"
#include "media/pipeline/stages/DelegatingFilter.h"
#include "media/pipeline/stages/SynchronousPipe.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/remoteaudio/RemoteAudioDecoderProcessor.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/CEncodedAudioData.h"
#include "media/voip/DataTypeAudioFrame.h"
#include "media/voip/codecs/IAudioCodec.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "platform/audio/HeadlessVoiceDevice.h"
#include "tests/media/audio/AudioCaptureTestSupport.h"
#include "tests/media/voip/codecs/CodecTestSupport.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/media/ArrivalTrace.h"

namespace
{

using klmultimedia::AudioDeviceIdentifier;
using klplatform::HeadlessAudioHardware;
using klplatform::HeadlessVoiceDevice;

constexpr int kPlayoutRate = 16000;
constexpr std::size_t kPlayoutFrame = 320;  // 20 ms
constexpr std::int64_t kPlayoutFrameUs = 20'000;

// The stand-in hardware is the process's: as found before, and after.
struct StandInHardwareRestored
{
    StandInHardwareRestored() { HeadlessAudioHardware::Standin().Restore(); }
    ~StandInHardwareRestored() { HeadlessAudioHardware::Standin().Restore(); }
};

// The RMS of each 20-ms window of `samples`, relative to full scale.
std::vector<double> WindowLevels(const std::vector<float>& samples)
{
    std::vector<double> levels;
    for (std::size_t at = 0; at + kPlayoutFrame <= samples.size(); at += kPlayoutFrame)
    {
        double sum = 0;
        for (std::size_t i = at; i < at + kPlayoutFrame; ++i)
            sum += double(samples[i]) * samples[i];
        levels.push_back(std::sqrt(sum / kPlayoutFrame));
    }
    return levels;
}

// A 440-Hz tone leaves through the voice encoder (Opus, 20-ms packets with
// in-band redundancy); the network loses, delays and reorders its packets;
// the receiver's jitter-buffer filter and decoder play it out of the
// stand-in speaker, paced by the speaker's own demand. What the speaker
// played is the tone, without gaps: isolated losses are rebuilt from the
// next packet and late packets are waited for.
TEST(ReceivedVoicePlayoutTest, ADamagedStreamPlaysWithoutGapsFromTheStandInSpeaker)
{
    kltest::ScopedIpcEndpoint cleanup(nullptr);
    kltest::SettingsTestHome home;
    klshared::SetUserSettings(std::make_shared<kltest::TestUserSettings>());
    const StandInHardwareRestored hardware;
    kltest::TempDir folder;
    constexpr double kSeconds = 4.0;
    const auto tone = kltest::MakeToneWithSox(folder.Path(), kPlayoutRate, kSeconds, 440);
    if (!tone)
        GTEST_SKIP() << "sox is not installed";

    // The sender: one encoded packet per 20-ms frame, numbered as it leaves.
    std::shared_ptr<MultimediaPipeline::IFilter> encoderOutput;
    std::shared_ptr<klhelper::BCommand> initCommand = std::make_shared<klhelper::BCommand>(41);
    const auto encoderInput = klmultimedia::IVoiceSenderEncodingPipeline::Create(
        klmultimedia::IVoiceSenderEncodingPipeline::VersionV3,
        klmultimedia::DataTypeAudioFramePCM::Create(klmultimedia::AudioFormat(kPlayoutRate, 16, 1),
                                                    20),
        encoderOutput, nullptr, initCommand);
    ASSERT_TRUE(encoderInput && encoderOutput && initCommand);
    kltest::CapturedUnits sent;
    encoderOutput->SetOutput(sent.Port());
    const int frames = static_cast<int>(tone->size() / kPlayoutFrame);
    for (int frame = 0; frame < frames; ++frame)
        encoderInput->Process(
            kltest::MakeCaptureFrame(tone->data() + frame * kPlayoutFrame, kPlayoutFrame));
    ASSERT_EQ(sent.Units().size(), static_cast<std::size_t>(frames));
    // On the wire each packet travels in a frame container, numbered.
    for (int frame = 0; frame < frames; ++frame)
    {
        auto& packet = static_cast<klmultimedia::AudioFrameEncoded&>(*sent.Units()[frame]);
        klmultimedia::CEncodedAudioData container;
        ASSERT_TRUE(container.AddFrame(packet.GetPayload().get(), packet.GetPayloadLength()));
        const std::vector<std::uint8_t>& bytes = container.GetBuffer();
        packet.SetPayload(
            klhelper::ByteArray(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        packet.SetSequenceNumber(frame + 1);
    }

    kltest::ArrivalTraceShape shape;
    shape.frames = frames;
    shape.randomLoss = 0.05;
    shape.jitterMs = 40;
    shape.reordering = 0.05;
    shape.seed = 66;
    shape.startUs = 0;
    const auto trace = kltest::MakeArrivalTrace(shape);

    // The receiver: jitter-buffer filter, decoder, the speaker's buffer.
    std::shared_ptr<klmultimedia::IAudioCodec> decoder;
    klmultimedia::IAudioCodec::CreateDecoder(decoder, initCommand);
    ASSERT_TRUE(decoder);
    const auto jitterFilter = klmultimedia::AudioJitterBufferFilter::Create(20.0);
    const auto decoderFilter = std::make_shared<MultimediaPipeline::DelegatingFilter>(
        std::make_shared<klmultimedia::RemoteAudioDecoderProcessor>(decoder, kPlayoutFrame));
    const auto pipe = MultimediaPipeline::SynchronousPipe::Create();
    pipe->SetFilter(decoderFilter);
    jitterFilter->SetOutput(pipe->GetInputPort());

    auto unit = klmultimedia::KLAudioUnit::GetInstance();
    auto& device = dynamic_cast<HeadlessVoiceDevice&>(*unit->GetDevice());
    device.SetPacing(HeadlessVoiceDevice::Pacing::Stepped);
    device.ClearPlayed();
    auto speaker = klmultimedia::CoreAudioPushAudioBuffer::Create(
        klmultimedia::AudioFormat(kPlayoutRate, 16, 1), 20);
    decoderFilter->SetOutput(std::make_shared<MultimediaPipeline::PipeInputPort>(
        [weakSpeaker = std::weak_ptr<klmultimedia::CoreAudioPushAudioBuffer>(speaker)](
            const MultimediaPipeline::DataPtr& data)
        {
            const auto* pcm = dynamic_cast<const klmultimedia::AudioFramePCMInt16*>(data.get());
            const auto target = weakSpeaker.lock();
            if (pcm && target)
                target->Push(pcm->GetSamples(), static_cast<std::uint32_t>(pcm->GetSampleCount()));
        }));
    auto clock = std::make_shared<MultimediaPipeline::Clock>(nullptr, nullptr, false);
    jitterFilter->ConnectClock(*clock);
    speaker->SetClock(clock);
    ASSERT_TRUE(speaker->Start(AudioDeviceIdentifier::DefaultOutputDevice(),
                               AudioDeviceIdentifier::DefaultInputDevice()));
    ASSERT_TRUE(speaker->CreateBuffer(8 * kPlayoutFrame * 2));

    // One device step plays one 20-ms chunk; before it, every packet that
    // has arrived by then goes in. A second of silence lets the tail out.
    std::size_t next = 0;
    const int steps = frames + 50;
    for (int step = 0; step < steps; ++step)
    {
        const std::int64_t now = step * kPlayoutFrameUs;
        for (; next < trace.size() && trace[next].timeUs <= now; ++next)
            jitterFilter->Process(sent.Units()[trace[next].stamp - 1]);
        ASSERT_TRUE(device.Step());
    }
    speaker.reset();
    const std::vector<float> played = device.Played();
    ASSERT_EQ(played.size(), static_cast<std::size_t>(steps) * kPlayoutFrame);

    // From the first sound to the last, every 20-ms window carries the tone
    // at about its level: no gap, no dropout.
    const std::vector<double> levels = WindowLevels(played);
    const auto sounding = [](double level) { return level > 0.05; };
    const auto first = std::find_if(levels.begin(), levels.end(), sounding);
    const auto last = std::find_if(levels.rbegin(), levels.rend(), sounding).base();
    ASSERT_LT(first, last);
    const double toneLevel = 0.5 / std::sqrt(2.0);  // sox's tone at half scale
    std::size_t quiet = 0;
    for (auto at = first + 1; at < last - 1; ++at)
        if (*at < 0.5 * toneLevel)
            ++quiet;
    EXPECT_EQ(quiet, 0u) << "of " << (last - first) << " windows";
    // Every frame sent was played once: as many windows as frames, give or
    // take the edges, and the latency the buffer chose stays small.
    EXPECT_NEAR(double(last - first), double(frames), 3.0);
    EXPECT_LT(first - levels.begin(), 20);

    std::vector<std::int16_t> samples(played.size());
    std::transform(played.begin(), played.end(), samples.begin(),
                   [](float value) { return static_cast<std::int16_t>(value * 32767.0f); });
    const std::string rawPath = folder.Path() + "/played.raw";
    kltest::WriteSamples(rawPath, samples);
    const auto report = kltest::AnalyseTone(rawPath, kPlayoutRate, 0.5);
    if (!report)
        GTEST_SKIP() << "python3 with numpy is not available for the tone check";
    EXPECT_NEAR(report->frequency, 440.0, 2.0);
    EXPECT_GT(report->snrDb, 20.0);
}

}  // namespace
