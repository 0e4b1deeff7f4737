/*
 * Exercises the two factory functions of IAudioCodec, Create for encoders and CreateDecoder for
 * decoders. The failure test runs a table of wrong types and wrong settings, and expects one error
 * line in the log and an unchanged result. The success test creates one encoder of each supported
 * kind, lets Create fill a command, and hands that same command to CreateDecoder. The command is
 * thus the link between both halves: a decoder gets no settings except those the encoder wrote
 * there, so the encoder must be created first.
 */
#include <any>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "media/audio/capture/OpusInitData.h"
#include "media/voip/codecs/AudioCodecInitCommand.h"
#include "media/voip/codecs/CAudioCodecOpus.h"
#include "media/voip/codecs/CAudioCodecSpeex.h"
#include "media/voip/codecs/IAudioCodec.h"
#include "tests/support/LogFileCapture.h"

namespace
{
namespace codecinit = klmultimedia::audiocodecinit;

using klmultimedia::IAudioCodec;
using klmultimedia::OpusInitData;

// Stands for a codec a caller already holds: a failed creation leaves it.
class HeldCodec : public IAudioCodec
{
public:
    klmultimedia::AudioFormat GetFormat() const override { return {}; }
    int Process(const void*, void*, int, int, bool) override { return 0; }
    bool IsCompatible(const klhelper::BCommand&) const override { return false; }
};

// A valid Opus setup: 320 samples at 16000 Hz, so 20 ms of mono sound per frame. The failure cases
// reuse it, so that only the codec type can be what the factory rejects.
OpusInitData FactoryVoiceSettings()
{
    OpusInitData settings;
    settings.frameSize = 320;
    settings.sampleRate = 16000;
    settings.channels = 1;
    settings.bitrate = 30000;
    settings.framesPerPacket = 1;
    return settings;
}

// The command holds the codec type and nothing else, which is enough to reach the choice of codec.
// The type is stored as an unsigned parameter, hence the cast.
std::shared_ptr<klhelper::BCommand> DecoderCommandOfType(std::int32_t type)
{
    auto command = std::make_shared<klhelper::BCommand>(41);
    command->AddParamUInt(codecinit::kCodecType, static_cast<std::uint32_t>(type));
    return command;
}

TEST(AudioCodecFactoryTest, FailuresAreLoggedAndLeaveTheResult)
{
    struct Case
    {
        const char* name;
        // The result is passed by reference, so a creation could replace the pointer the caller
        // holds; the check after the call depends on that.
        std::function<void(std::shared_ptr<IAudioCodec>&)> create;
        // The expected text without the "!! " mark, which the check below puts in front.
        std::string logged;
    };
    // The cases fail for two reasons: the type has no codec, or the type is known but the std::any
    // holds the wrong kind of settings. A decoder command without a type and a null command are
    // both reported as codec 0.
    const Case cases[] = {
        {"encoder of an unknown type",
         [](auto& result)
         {
             auto command = std::make_shared<klhelper::BCommand>(41);
             IAudioCodec::Create(result, command, 2, 4);
         },
         "AudioCodec: Codec 2 not supported"},
        {"video type for an encoder",
         [](auto& result)
         {
             auto command = std::make_shared<klhelper::BCommand>(41);
             IAudioCodec::Create(result, command, 4, FactoryVoiceSettings());
         },
         "AudioCodec: Codec 4 not supported"},
        {"Opus with a frame count",
         [](auto& result)
         {
             auto command = std::make_shared<klhelper::BCommand>(41);
             // Type 6 is Opus, which wants an OpusInitData; the int 4 makes the settings the only
             // fault.
             IAudioCodec::Create(result, command, 6, 4);
         },
         "RA: Codec init failed, codec init parameters wrong"},
        {"Speex with Opus settings",
         [](auto& result)
         {
             auto command = std::make_shared<klhelper::BCommand>(41);
             IAudioCodec::Create(result, command, 1, FactoryVoiceSettings());
         },
         "tried to init video codec with audio parameters"},
        {"Speex without init data",
         [](auto& result)
         {
             // The null command is not what fails here: the test below creates a Speex encoder
             // from a null command. The empty std::any is.
             std::shared_ptr<klhelper::BCommand> command;
             IAudioCodec::Create(result, command, 1, std::any());
         },
         "tried to init video codec with audio parameters"},
        {"decoder of an unknown type",
         [](auto& result) { IAudioCodec::CreateDecoder(result, DecoderCommandOfType(5)); },
         "AudioCodec: Codec 5 not supported by this client version"},
        {"decoder without a type",
         [](auto& result)
         { IAudioCodec::CreateDecoder(result, std::make_shared<klhelper::BCommand>(41)); },
         "AudioCodec: Codec 0 not supported by this client version"},
        {"decoder without a command",
         [](auto& result) { IAudioCodec::CreateDecoder(result, nullptr); },
         "AudioCodec: Codec 0 not supported by this client version"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps the count below free of lines from earlier cases.
        kltest::LogFileCapture log;
        const auto held = std::make_shared<HeldCodec>();
        // Both pointers start at the same object, so the comparison after the call is one of
        // identity: a reset to null and a new codec would both show.
        std::shared_ptr<IAudioCodec> result = held;
        c.create(result);
        EXPECT_EQ(result, held);
        EXPECT_EQ(log.CountContaining("!! " + c.logged), 1u) << log.Text();
    }
}

TEST(AudioCodecFactoryTest, EncodersAndTheirDecoders)
{
    std::shared_ptr<IAudioCodec> opus;
    auto opusCommand = std::make_shared<klhelper::BCommand>(84);
    // A second pointer to the command tells filling in place from replacing it with a new one.
    const auto given = opusCommand;
    IAudioCodec::Create(opus, opusCommand, IAudioCodec::kCodecTypeOpus, FactoryVoiceSettings());
    ASSERT_TRUE(std::dynamic_pointer_cast<klmultimedia::CAudioCodecOpus>(opus));
    EXPECT_EQ(opus->GetMode(), IAudioCodec::ModeEncoder);
    EXPECT_EQ(opusCommand, given);  // filled in place
    EXPECT_EQ(opusCommand->GetParamUInt(codecinit::kCodecType).second, 6u);

    std::shared_ptr<IAudioCodec> speex;
    // Left null on purpose: Create has to make the command itself here, while the Opus call above
    // gets one to fill.
    std::shared_ptr<klhelper::BCommand> speexCommand;
    IAudioCodec::Create(speex, speexCommand, IAudioCodec::kCodecTypeSpeex, 0);
    ASSERT_TRUE(std::dynamic_pointer_cast<klmultimedia::CAudioCodecSpeex>(speex));
    ASSERT_TRUE(speexCommand);
    EXPECT_EQ(speexCommand->GetParamUInt(1).second, 1u);

    struct Case
    {
        const char* name;
        std::shared_ptr<klhelper::BCommand> command;
        int variant;
    };
    // Each command comes from the encoder above, so its decoder must accept it as compatible. The
    // variant tells the two decoders apart: 0 for Opus, 1 for Speex.
    for (const Case& c : {Case{"Opus", opusCommand, 0}, Case{"Speex", speexCommand, 1}})
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<IAudioCodec> decoder;
        IAudioCodec::CreateDecoder(decoder, c.command);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->GetMode(), IAudioCodec::ModeDecoder);
        EXPECT_EQ(decoder->GetVariant(), c.variant);
        EXPECT_TRUE(decoder->IsCompatible(*c.command));
        // For Opus these values repeat the encoder's settings. The Speex encoder was given no
        // rate, so 16000 Hz mono is what the codec itself brings.
        EXPECT_EQ(decoder->GetFormat(), klmultimedia::AudioFormat(16000, 16, 1));
    }
}

}  // namespace
