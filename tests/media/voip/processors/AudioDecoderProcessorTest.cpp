#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/text/dates/TimeMicroseconds.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/codecs/IAudioCodec.h"
#include "media/voip/processors/AudioDecoderProcessor.h"
#include "tests/media/voip/receiver/VoiceReceiveTestSupport.h"
#include "tests/support/SettingsTestHome.h"

namespace
{

using klmultimedia::AudioDecoderProcessor;
using klmultimedia::AudioFrameMonoPCMInt16;
using MultimediaPipeline::DataPtr;

std::shared_ptr<klmultimedia::IAudioCodec> DecoderFor(const kltest::EncodedVoice& voice)
{
    std::shared_ptr<klmultimedia::IAudioCodec> decoder;
    klmultimedia::IAudioCodec::CreateDecoder(decoder, voice.init);
    return decoder;
}

const AudioFrameMonoPCMInt16& DecodedFrame(const DataPtr& unit)
{
    return dynamic_cast<const AudioFrameMonoPCMInt16&>(*unit);
}

// The partner's tone comes back through either codec: an Opus frame of 20
// ms or a Speex packet of four frames, each decoded whole into one frame of
// the given size, stamped and numbered as the packet.
TEST(AudioDecoderProcessorTest, PacketsOfBothCodecsDecodeIntoFramesOfTheirSize)
{
    kltest::SettingsTestHome home;
    struct Case
    {
        klmultimedia::VoIP_Version version;
        std::uint32_t samplesPerFrame;
    };
    for (const Case c :
         {Case{klmultimedia::VoIP_Version_V3, 320}, Case{klmultimedia::VoIP_Version_V1, 1280}})
    {
        SCOPED_TRACE(c.samplesPerFrame);
        const auto voice = kltest::EncodeVoice(c.version, kltest::VoiceTone(16000, 440, 0.3));
        ASSERT_FALSE(voice.packets.empty());
        AudioDecoderProcessor decoder(DecoderFor(voice), c.samplesPerFrame);
        std::vector<std::int16_t> samples;
        std::int32_t number = 100;
        for (const DataPtr& packet : voice.packets)
        {
            packet->SetContentState(1);
            packet->SetSequenceNumber(++number);
            packet->SetTimeStamp(5'000'000 + number);
            const DataPtr decoded = decoder.Process(packet);
            ASSERT_TRUE(decoded);
            const auto& frame = DecodedFrame(decoded);
            ASSERT_EQ(frame.GetSampleCount(), static_cast<std::int32_t>(c.samplesPerFrame));
            EXPECT_EQ(frame.GetSampleRate(), 16000u);
            EXPECT_EQ(frame.GetContentState(), 1);
            EXPECT_EQ(frame.GetSequenceNumber(), number);
            EXPECT_EQ(frame.GetTimeStamp(), 5'000'000 + number);
            samples.insert(samples.end(), frame.GetSamples(),
                           frame.GetSamples() + frame.GetSampleCount());
        }
        EXPECT_NEAR(kltest::ToneAmplitude(samples.data() + 1600, samples.size() - 1600, 440), 0.3,
                    0.05);
    }
}

// A missing frame is concealed from what came before and stamped now; other
// states and other units give a silent frame; the sender's status passes.
TEST(AudioDecoderProcessorTest, MissingFramesAreConcealedAndOtherUnitsGiveSilence)
{
    kltest::SettingsTestHome home;
    const auto voice =
        kltest::EncodeVoice(klmultimedia::VoIP_Version_V3, kltest::VoiceTone(3200, 440, 0.3));
    AudioDecoderProcessor decoder(DecoderFor(voice), 320);
    for (const DataPtr& packet : voice.packets)
    {
        packet->SetContentState(1);
        decoder.Process(packet);
    }

    auto missing = std::make_shared<klmultimedia::AudioFrameEncoded>();
    missing->SetContentState(2);
    missing->SetSequenceNumber(77);
    const std::int64_t before = klhelper::GetTimeMicroseconds();
    const DataPtr concealedUnit = decoder.Process(missing);
    const auto& concealed = DecodedFrame(concealedUnit);
    EXPECT_GE(concealed.GetTimeStamp(), before);
    EXPECT_LE(concealed.GetTimeStamp(), klhelper::GetTimeMicroseconds());
    EXPECT_EQ(concealed.GetContentState(), 1);
    EXPECT_EQ(concealed.GetSequenceNumber(), 77);
    // The codec goes on with the tone it heard last.
    EXPECT_GT(kltest::ToneAmplitude(concealed.GetSamples(), 320, 440), 0.05);

    auto unset = std::make_shared<klmultimedia::AudioFrameEncoded>();
    // State 0 with a payload all the same: not decoded.
    const auto& first = static_cast<const klmultimedia::AudioFrameEncoded&>(*voice.packets.front());
    unset->SetPayload(first.GetPayloadLength(), first.GetPayload());
    const std::vector<DataPtr> silent = {
        unset, std::make_shared<MultimediaPipeline::ControlDataEndOfStream>()};
    for (const DataPtr& unit : silent)
    {
        const DataPtr decoded = decoder.Process(unit);
        const auto& frame = DecodedFrame(decoded);
        ASSERT_EQ(frame.GetSampleCount(), 320);
        EXPECT_TRUE(std::all_of(frame.GetSamples(), frame.GetSamples() + 320,
                                [](std::int16_t sample) { return sample == 0; }));
    }
    const DataPtr status = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    EXPECT_EQ(decoder.Process(status), status);
}

}  // namespace
