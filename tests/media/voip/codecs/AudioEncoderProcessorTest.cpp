/*
 * Checks how AudioEncoderProcessor turns PCM frames into encoded units and lets other units
 * through. Two tests put a scripted codec behind the processor, to see the exact arguments of the
 * codec call and to force its failure results. The last one uses a real Opus encoder and feeds its
 * packets to a decoder built from the same command.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "media/audio/capture/OpusInitData.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/codecs/AudioEncoderProcessor.h"
#include "media/voip/codecs/IAudioCodec.h"
#include "tests/media/voip/codecs/CodecTestSupport.h"

namespace
{

using klmultimedia::AudioEncoderProcessor;
using klmultimedia::AudioFrameEncoded;
using klmultimedia::AudioFrameMonoPCMInt16;
using klmultimedia::IAudioCodec;

// Records what the processor hands the codec and answers with a fixed
// result, writing that many bytes of a known pattern.
class ScriptedCodec : public IAudioCodec
{
public:
    // The result serves both as the return value of Process and as the number of bytes written.
    // With 7 the output gets the bytes 1 to 7; with 0 or -1 the loop does not run and the output
    // stays untouched.
    explicit ScriptedCodec(int result) : m_result(result) {}

    klmultimedia::AudioFormat GetFormat() const override { return {16000, 16, 1}; }
    int Process(const void* input, void* output, int inputBytes, int outputCapacity,
                bool lost) override
    {
        // Only the address is kept, so a test can tell whether the processor passed the frame's
        // own buffer or a copy.
        seenInput = input;
        seenInputBytes = inputBytes;
        seenCapacity = outputCapacity;
        seenLost = lost;
        for (int i = 0; i < m_result; ++i)
            static_cast<std::uint8_t*>(output)[i] = static_cast<std::uint8_t>(i + 1);
        return m_result;
    }
    bool IsCompatible(const klhelper::BCommand&) const override { return true; }

    // The starting values differ from what the test expects after a call, so a Process that never
    // ran fails the checks; seenLost starts as true for this reason.
    const void* seenInput = nullptr;
    int seenInputBytes = -1;
    int seenCapacity = -1;
    bool seenLost = true;

private:
    int m_result;
};

// Makes 20 ms of a 440 Hz tone. The phase starts at zero in every call, so all frames hold the
// same samples and differ in their time stamp alone.
std::shared_ptr<AudioFrameMonoPCMInt16> EncoderInputFrame(std::int64_t timeStamp)
{
    auto frame = std::make_shared<AudioFrameMonoPCMInt16>(16000, 320);
    const auto tone = kltest::Sine(320, 16000, 440);
    std::copy(tone.begin(), tone.end(), frame->GetSamples());
    frame->SetTimeStamp(timeStamp);
    frame->SetContentState(1);
    return frame;
}

TEST(AudioEncoderProcessorTest, EncodesMonoFramesWithTheirTimeStamp)
{
    // The test keeps its own pointer to the codec, to read the recorded arguments after the
    // processor has used it.
    const auto codec = std::make_shared<ScriptedCodec>(7);
    AudioEncoderProcessor processor(codec);
    const auto frame = EncoderInputFrame(123456789);
    const auto result = processor.Process(frame);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetKind(), MultimediaPipeline::DataKindEncodedAudioFrame);
    EXPECT_EQ(result->GetTimeStamp(), 123456789);
    const auto& encoded = static_cast<const AudioFrameEncoded&>(*result);
    ASSERT_EQ(encoded.GetPayloadLength(), 7u);
    EXPECT_EQ(std::vector<std::uint8_t>(encoded.GetPayload().get(), encoded.GetPayload().get() + 7),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(codec->seenInput, frame->GetSamples());
    // Sizes are in bytes: 320 samples of 2 bytes each.
    EXPECT_EQ(codec->seenInputBytes, 640);
    EXPECT_EQ(codec->seenCapacity, 320 * 76);
    EXPECT_FALSE(codec->seenLost);
}

// A frame that cannot be encoded gives a null result, whether the codec returns 0, returns an
// error or is absent. Units that are not audio do not depend on the codec, so they pass even
// without one.
TEST(AudioEncoderProcessorTest, DropsFramesItCannotEncodeAndPassesTheRest)
{
    // One status unit serves all cases, and the comparison below is by pointer: a copy with the
    // same status would fail.
    auto status = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    status->SetStatus(1);
    struct Case
    {
        const char* name;
        std::shared_ptr<IAudioCodec> codec;
    };
    const Case cases[] = {
        {"codec returns 0", std::make_shared<ScriptedCodec>(0)},
        {"codec fails", std::make_shared<ScriptedCodec>(-1)},
        {"no codec", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioEncoderProcessor processor(c.codec);
        EXPECT_FALSE(processor.Process(EncoderInputFrame(1)));
        // Status flows past the encoder to the command sender: the same unit.
        EXPECT_EQ(processor.Process(status), status);
    }
}

TEST(AudioEncoderProcessorTest, OpusPacketsDecodeToTheFrame)
{
    std::shared_ptr<IAudioCodec> encoder;
    auto command = std::make_shared<klhelper::BCommand>(84);
    klmultimedia::OpusInitData settings;
    settings.frameSize = 320;
    settings.sampleRate = 16000;
    settings.channels = 1;
    settings.bitrate = 30000;
    settings.framesPerPacket = 1;
    // Create has to run before CreateDecoder, because it writes the parameters into the command
    // that the decoder is built from.
    IAudioCodec::Create(encoder, command, IAudioCodec::kCodecTypeOpus, settings);
    std::shared_ptr<IAudioCodec> decoder;
    IAudioCodec::CreateDecoder(decoder, command);
    ASSERT_TRUE(encoder && decoder);

    AudioEncoderProcessor processor(encoder);
    // Opus carries state from packet to packet, so the frames go in order through one encoder and
    // one decoder.
    for (int i = 0; i < 3; ++i)
    {
        const auto result = processor.Process(EncoderInputFrame(i));
        ASSERT_TRUE(result);
        const auto& encoded = static_cast<const AudioFrameEncoded&>(*result);
        std::vector<std::int16_t> samples(320);
        // The capacity of 640 is the size of the 320 samples in bytes. The decoder reports success
        // as 1, not as a number of bytes.
        EXPECT_EQ(decoder->Process(encoded.GetPayload().get(), samples.data(),
                                   static_cast<int>(encoded.GetPayloadLength()), 640, false),
                  1);
    }
}

}  // namespace
