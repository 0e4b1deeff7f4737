/*
 * Checks that RemoteAudioDecoderProcessor turns a packet of encoded frames into one PCM frame of
 * fixed length, sample for sample as libopus would. A bench builds an encoder and, from its init
 * command, the decoder; helpers encode tone frames, pack them into containers and wrap these as
 * pipeline units for Process. The expected samples come from a separate libopus decoder fed the
 * same frames in the same order, since Opus decoding depends on the frames before. Further cases
 * feed surplus, cut and missing frames, and control units.
 */
#include "media/remoteaudio/RemoteAudioDecoderProcessor.h"

#include <opus.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "core/text/dates/TimeMicroseconds.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/CEncodedAudioData.h"
#include "media/voip/codecs/IAudioCodec.h"
#include "tests/media/remoteaudio/RemoteAudioTestSupport.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klmultimedia::RemoteAudioDecoderProcessor;

// Stereo 48 kHz, 10-ms frames (960 samples over both channels), two frames
// a packet: 960 samples per channel, 1920 in all, per decoded packet.
constexpr int kChannels = 2;
// Counts both channels together, while libopus counts per channel and so gets kFrameSamples /
// kChannels = 480.
constexpr std::size_t kFrameSamples = 960;
// Two frames of 480 samples per channel. It equals kFrameSamples in number only, as that one is a
// single frame over both channels.
constexpr std::uint32_t kPacketSamplesPerChannel = 960;

// Frames of a tone, each encoded alone, to be put into containers as a
// case needs.
std::vector<std::vector<std::uint8_t>> EncodedToneFrames(kltest::RemoteOpusStream& stream,
                                                         std::size_t count)
{
    // The stream's encoder keeps its state between calls, so a second call on the same stream
    // carries on from the first instead of giving the same bytes.
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::int16_t> samples(kFrameSamples);
    for (std::size_t index = 0; index < count; ++index)
    {
        for (std::size_t i = 0; i < kFrameSamples; ++i)
        {
            // A sawtooth: halving the interleaved index gives both channels the same value, which
            // climbs from 0 to 47 * 400 = 18800, within 16 bits, and restarts every 48 samples per
            // channel, 1 ms at 48 kHz. At i = 96 of the first frame, 48 % 48 is 0 again.
            samples[i] = static_cast<std::int16_t>(((index * kFrameSamples + i) / 2 % 48) * 400);
        }
        std::vector<std::uint8_t> encoded(4000);
        // The input size is in bytes: 960 samples of two bytes make 1920.
        const int length = stream.encoder->Process(samples.data(), encoded.data(),
                                                   static_cast<int>(kFrameSamples * 2),
                                                   static_cast<int>(encoded.size()), false);
        // A negative length cast to size_t would ask for a huge buffer, so a failed encode becomes
        // an empty frame.
        encoded.resize(static_cast<std::size_t>(std::max(length, 0)));
        frames.push_back(encoded);
    }
    return frames;
}

klhelper::ByteArrayTuple RemoteContainer(const std::vector<std::vector<std::uint8_t>>& frames)
{
    klmultimedia::CEncodedAudioData container;
    for (const auto& frame : frames)
    {
        container.AddFrame(frame.data(), frame.size());
    }
    const auto& bytes = container.GetBuffer();
    // The container ends with this function, so its bytes are copied out for the caller.
    return klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

MultimediaPipeline::DataPtr RemoteEncodedUnit(const klhelper::ByteArrayTuple& bytes,
                                              std::int32_t seq, std::int64_t timeStamp)
{
    auto unit = std::make_shared<klmultimedia::AudioFrameEncoded>();
    // With no bytes the payload is not set at all, which is how a missing packet is made here.
    if (bytes.Length() > 0)
    {
        unit->SetPayload(bytes);
    }
    unit->SetSequenceNumber(seq);
    unit->SetTimeStamp(timeStamp);
    return unit;
}

// libopus itself, decoding the same frames one after another: what the
// processor's output must equal.
std::vector<std::int16_t> ReferenceOpusDecode(const std::vector<std::vector<std::uint8_t>>& frames)
{
    int error = 0;
    OpusDecoder* decoder = opus_decoder_create(48000, kChannels, &error);
    std::vector<std::int16_t> samples;
    for (const auto& frame : frames)
    {
        std::vector<std::int16_t> out(kFrameSamples);
        // Room and result are both per channel, 480 each, while `out` takes the 960 interleaved
        // samples.
        const int decoded =
            opus_decode(decoder, frame.data(), static_cast<opus_int32>(frame.size()), out.data(),
                        static_cast<int>(kFrameSamples / kChannels), 0);
        EXPECT_EQ(decoded, static_cast<int>(kFrameSamples / kChannels));
        samples.insert(samples.end(), out.begin(), out.end());
    }
    opus_decoder_destroy(decoder);
    return samples;
}

std::vector<std::int16_t> DecodedSamplesOf(const MultimediaPipeline::DataPtr& unit)
{
    // The reference cast throws std::bad_cast if the unit is of another type, so a wrong unit
    // fails the test instead of being read as samples.
    const auto& pcm = dynamic_cast<const klmultimedia::AudioFramePCMInt16&>(*unit);
    return {pcm.GetSamples(), pcm.GetSamples() + pcm.GetSampleCount()};
}

struct RemoteDecoderBench
{
    // The member initialiser of `stream` has run before this body, so the init command exists when
    // the decoder is created from it.
    RemoteDecoderBench()
    {
        klmultimedia::IAudioCodec::CreateDecoder(codec, stream.initCommand);
        processor = std::make_unique<RemoteAudioDecoderProcessor>(codec, kPacketSamplesPerChannel);
    }
    kltest::RemoteOpusStream stream = kltest::MakeRemoteOpusStream(kChannels, 2);
    std::shared_ptr<klmultimedia::IAudioCodec> codec;
    std::unique_ptr<RemoteAudioDecoderProcessor> processor;
};

TEST(RemoteAudioDecoderProcessorTest, EachFrameOfAPacketFillsTheNextSlotOfThePcmFrame)
{
    RemoteDecoderBench bench;
    ASSERT_TRUE(bench.codec);
    const auto frames = EncodedToneFrames(bench.stream, 4);
    const auto expected = ReferenceOpusDecode(frames);
    // Both packets go through one processor, so its codec must carry the decoder state from packet
    // 0 into packet 1 to match the unbroken reference.
    for (std::size_t packet = 0; packet < 2; ++packet)
    {
        SCOPED_TRACE(packet);
        // Packet 0 takes frames 0 and 1, packet 1 takes frames 2 and 3.
        const std::vector<std::vector<std::uint8_t>> pair(frames.begin() + 2 * packet,
                                                          frames.begin() + 2 * packet + 2);
        const auto out = bench.processor->Process(
            RemoteEncodedUnit(RemoteContainer(pair), 40 + static_cast<int>(packet), 777 + packet));
        // Ends the test on another kind, so the unchecked static_cast below is reached only with a
        // PCM frame.
        ASSERT_EQ(out->GetKind(), MultimediaPipeline::DataKindPCMFrame);
        const auto& pcm = static_cast<const klmultimedia::AudioFramePCMInt16&>(*out);
        EXPECT_EQ(pcm.GetFormat().GetSampleRate(), 48000u);
        EXPECT_EQ(pcm.GetFormat().GetChannels(), 2u);
        EXPECT_EQ(pcm.GetFormat().GetSamplesPerFrame(), kPacketSamplesPerChannel);
        EXPECT_EQ(pcm.GetSequenceNumber(), 40 + static_cast<int>(packet));
        EXPECT_EQ(pcm.GetTimeStamp(), static_cast<std::int64_t>(777 + packet));
        EXPECT_EQ(pcm.GetContentState(), 1);
        // For packet 1 this is the reference from sample 1920 up to, but not including, 3840.
        const std::vector<std::int16_t> want(
            expected.begin() + static_cast<std::ptrdiff_t>(2 * packet * kFrameSamples),
            expected.begin() + static_cast<std::ptrdiff_t>((2 * packet + 2) * kFrameSamples));
        EXPECT_EQ(DecodedSamplesOf(out), want);
    }
}

// The partner states the frame count: more frames than the PCM frame holds
// are left out (logged once per processor), fewer or broken ones leave
// silence where they would go.
TEST(RemoteAudioDecoderProcessorTest, ThePartnersFrameCountNeverOverrunsThePcmFrame)
{
    const kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    RemoteDecoderBench bench;
    const auto frames = EncodedToneFrames(bench.stream, 3);
    const auto expected = ReferenceOpusDecode(frames);
    // The start of one reference run serves the shorter cases too, since a decoded frame does not
    // depend on those after it.
    const std::vector<std::int16_t> first(expected.begin(), expected.begin() + kFrameSamples);
    const std::vector<std::int16_t> firstTwo(expected.begin(),
                                             expected.begin() + 2 * kFrameSamples);
    const std::vector<std::int16_t> silence(kFrameSamples, 0);
    auto followedBySilence = first;
    followedBySilence.insert(followedBySilence.end(), silence.begin(), silence.end());

    // The third frame's length cut off: a container of one whole frame.
    auto truncated = RemoteContainer(frames);
    // The sum is the count (2 bytes), the first length (2), the first frame, the next length (2)
    // and one byte of the frame that follows. With a first frame of 100 bytes the cut is at 107.
    const std::uint32_t cut = 2 + 2 + static_cast<std::uint32_t>(frames[0].size()) + 2 + 1;
    truncated = klhelper::ByteArrayTuple::Copy(truncated.Data(), cut);
    // A count of 30000 over the bytes of one frame.
    auto inflated = RemoteContainer({frames[0]});
    // The count stands low byte first: 0x30 then 0x75 is 0x7530 = 30000.
    inflated.Data()[0] = 0x30;
    inflated.Data()[1] = 0x75;

    struct Case
    {
        const char* name;
        klhelper::ByteArrayTuple bytes;
        std::vector<std::int16_t> samples;
    };
    const Case cases[] = {
        {"three frames for two slots", RemoteContainer(frames), firstTwo},
        {"one frame", RemoteContainer({frames[0]}), followedBySilence},
        {"a frame cut short", truncated, followedBySilence},
        {"a stated count beyond the bytes", inflated, followedBySilence},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh decoder each time, as the reference decodes from the start.
        RemoteDecoderBench fresh;
        const auto out = fresh.processor->Process(RemoteEncodedUnit(c.bytes, 5, 9));
        EXPECT_EQ(DecodedSamplesOf(out), c.samples);
    }
    // Three frames less the two slots leave 1. Only the first case may log this text; the inflated
    // count must not, or the total would not be 1.
    const std::string surplus = "RA: Packet holds 1 frames more than the 2 of its decoded length";
    EXPECT_EQ(log.CountContaining(surplus), 1u);
    // This bench's processor has decoded nothing yet, so its first surplus packet adds a line and
    // its second must not: 1 + 1 = 2.
    bench.processor->Process(RemoteEncodedUnit(RemoteContainer(frames), 1, 1));
    bench.processor->Process(RemoteEncodedUnit(RemoteContainer(frames), 2, 2));
    EXPECT_EQ(log.CountContaining(surplus), 2u) << "once per processor";
}

TEST(RemoteAudioDecoderProcessorTest, AMissingPacketIsSilenceStampedNowAndOtherUnitsPass)
{
    RemoteDecoderBench bench;
    const std::int64_t before = klhelper::GetTimeMicroseconds();
    // The empty tuple leaves the unit without a payload. Its time stamp 5 must not come through,
    // whereas the sequence number 12 must.
    const auto out = bench.processor->Process(RemoteEncodedUnit({}, 12, 5));
    EXPECT_EQ(DecodedSamplesOf(out), std::vector<std::int16_t>(2 * kPacketSamplesPerChannel, 0));
    EXPECT_EQ(out->GetSequenceNumber(), 12);
    EXPECT_EQ(out->GetContentState(), 1);
    // Clock readings from before and after Process bracket the stamp, so no exact time is needed.
    EXPECT_GE(out->GetTimeStamp(), before);
    EXPECT_LE(out->GetTimeStamp(), klhelper::GetTimeMicroseconds());

    const MultimediaPipeline::DataPtr status =
        std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    // Compares pointers: the very same unit has to come back, not an equal copy.
    EXPECT_EQ(bench.processor->Process(status), status);
    const MultimediaPipeline::DataPtr end =
        std::make_shared<MultimediaPipeline::ControlDataEndOfStream>();
    EXPECT_EQ(bench.processor->Process(end), end);
}

}  // namespace
