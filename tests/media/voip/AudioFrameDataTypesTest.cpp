/*
 * Checks the container that packs encoded frames for the wire, the arithmetic of PCM frame
 * formats, and the sharing of an encoded frame's payload. A container is a 16-bit little-endian
 * frame count, then for each frame a 16-bit little-endian length and its bytes. Reading consumes
 * it: every NextFrame call moves on, and the remaining count falls to 0 once all frames are read.
 * Damaged input ends the reading early, keeping the frames that were complete before the damage.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bytes/ByteArray.h"
#include "core/wire/BCommand.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/CEncodedAudioData.h"
#include "media/voip/DataTypeAudioFrame.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"

namespace
{

using klmultimedia::CEncodedAudioData;
using ByteVector = std::vector<std::uint8_t>;

// Every frame the container gives, as byte strings.
std::vector<ByteVector> FramesOf(CEncodedAudioData& container)
{
    std::vector<ByteVector> frames;
    std::size_t length = 0;
    // Only a null pointer ends the loop. An empty frame comes back as a non-null pointer with
    // length 0, so testing the length instead would stop too soon.
    while (const std::uint8_t* frame = container.NextFrame(length))
    {
        frames.emplace_back(frame, frame + length);
    }
    EXPECT_EQ(length, 0u);
    return frames;
}

const ByteVector kThreeBytes = {0xa1, 0xa2, 0xa3};
const ByteVector kFiveBytes = {0xb1, 0xb2, 0xb3, 0xb4, 0xb5};
// Count 2, then length 3 with its bytes, then length 5 with its bytes: 2 + (2 + 3) + (2 + 5) = 14
// bytes.
const ByteVector kTwoFrames = {0x02, 0x00, 0x03, 0x00, 0xa1, 0xa2, 0xa3,
                               0x05, 0x00, 0xb1, 0xb2, 0xb3, 0xb4, 0xb5};

TEST(CEncodedAudioDataTest, FramesOfThreeAndFiveBytesGiveTheWireBytesAndReadBack)
{
    CEncodedAudioData container;
    // Even an empty container has its count field, so the buffer is two zero bytes rather than
    // nothing.
    EXPECT_EQ(container.GetBuffer(), (ByteVector{0, 0}));
    ASSERT_TRUE(container.AddFrame(kThreeBytes.data(), kThreeBytes.size()));
    ASSERT_TRUE(container.AddFrame(kFiveBytes.data(), kFiveBytes.size()));
    EXPECT_EQ(container.GetBuffer(), kTwoFrames);

    klhelper::BCommand command(84);
    container.WriteToCommand(command, 7);
    const klhelper::ByteArrayTuple parameter = command.GetParam(7);
    EXPECT_EQ(ByteVector(parameter.Data(), parameter.Data() + parameter.Length()), kTwoFrames);

    CEncodedAudioData received(kTwoFrames.size(), kTwoFrames.data());
    EXPECT_EQ(received.GetRemainingFrames(), 2);
    EXPECT_EQ(FramesOf(received), (std::vector<ByteVector>{kThreeBytes, kFiveBytes}));
    EXPECT_EQ(received.GetRemainingFrames(), 0);

    // In place: the frames point into the given bytes.
    CEncodedAudioData attached;
    attached.Attach(kTwoFrames.data(), kTwoFrames.size());
    std::size_t length = 0;
    // The first frame's bytes start after the count and one length, at 2 + 2 = 4; the second's at
    // 4 + 3 + 2 = 9.
    EXPECT_EQ(attached.NextFrame(length), kTwoFrames.data() + 4);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(attached.NextFrame(length), kTwoFrames.data() + 9);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(attached.NextFrame(length), nullptr);

    container.Reset();
    EXPECT_EQ(container.GetBuffer(), (ByteVector{0, 0}));
    EXPECT_EQ(FramesOf(container).size(), 0u);
}

TEST(CEncodedAudioDataTest, ContainersPackedByPythonsStructReadAndRebuildAlike)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    // Lengths across the high byte of the length field, and an empty frame.
    const std::vector<std::size_t> lengths = {0, 1, 255, 256, 1275, 32767};
    // The arguments must list the same sizes in the same order as lengths. Byte i of a frame of n
    // bytes is (7n + i) & 0xff, so the content depends on the frame's length as well as on the
    // position.
    const auto packed = kltest::RunPython(
        "import sys, struct\n"
        "frames = [bytes((n * 7 + i) & 0xff for i in range(n)) for n in map(int, sys.argv[1:])]\n"
        "out = struct.pack('<H', len(frames)) + b''.join(struct.pack('<H', len(f)) + f for f in "
        "frames)\n"
        "print(out.hex())",
        {"0", "1", "255", "256", "1275", "32767"});
    ASSERT_TRUE(packed.has_value());
    ByteVector wire;
    // Two hex digits make one byte. The bound i + 1 < size leaves out a lone last character, such
    // as the newline that print adds.
    for (std::size_t i = 0; i + 1 < packed->size(); i += 2)
    {
        wire.push_back(static_cast<std::uint8_t>(std::stoi(packed->substr(i, 2), nullptr, 16)));
    }
    CEncodedAudioData received(wire.size(), wire.data());
    const std::vector<ByteVector> frames = FramesOf(received);
    ASSERT_EQ(frames.size(), lengths.size());
    CEncodedAudioData rebuilt;
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        ASSERT_EQ(frames[i].size(), lengths[i]);
        // back() on an empty vector is undefined, and the first frame has length 0.
        if (!frames[i].empty())
        {
            // The last byte has i = n - 1: for n = 255 that is (1785 + 254) & 0xff = 247. It shows
            // that the frame was read from the right offset up to its end.
            EXPECT_EQ(frames[i].back(),
                      static_cast<std::uint8_t>((lengths[i] * 7 + lengths[i] - 1) & 0xff));
        }
        ASSERT_TRUE(rebuilt.AddFrame(frames[i].data(), frames[i].size()));
    }
    EXPECT_EQ(rebuilt.GetBuffer(), wire);

    // A frame over the limit is refused as a whole: neither the count nor the bytes already packed
    // may change.
    const ByteVector tooLong(CEncodedAudioData::kMaxFrameLength + 1, 0);
    EXPECT_FALSE(rebuilt.AddFrame(tooLong.data(), tooLong.size()));
    EXPECT_EQ(rebuilt.GetBuffer(), wire);
}

TEST(CEncodedAudioDataTest, ATruncatedOrMalformedContainerYieldsOnlyItsCompleteFrames)
{
    // Every cut of the two-frame container, read from an exact copy (so that
    // a read past its end shows under the address sanitizer) and in place.
    for (std::size_t cut = 0; cut <= kTwoFrames.size(); ++cut)
    {
        SCOPED_TRACE(testing::Message() << "first " << cut << " bytes");
        // The first frame is complete at 2 + 2 + 3 = 7 bytes and the second at 14, so a cut at 6
        // gives none and a cut at 13 gives one.
        const std::size_t expected = cut < 7 ? 0 : cut < 14 ? 1 : 2;
        const ByteVector exact(kTwoFrames.begin(), kTwoFrames.begin() + static_cast<long>(cut));
        CEncodedAudioData received(exact.size(), exact.data());
        EXPECT_EQ(FramesOf(received).size(), expected);
        CEncodedAudioData attached;
        attached.Attach(exact.data(), exact.size());
        EXPECT_EQ(FramesOf(attached).size(), expected);
    }

    struct Case
    {
        const char* name;
        ByteVector bytes;
        std::vector<ByteVector> frames;
        // The count as the header states it, with a negative or incomplete one taken as 0. It
        // isn't checked against the bytes that follow, so it can exceed the frames that can be
        // read.
        int statedFrames;
    };
    // In the frames column {{}} means one empty frame and {} means none. The length bytes 0x00
    // 0x80 are negative as a signed 16-bit value, which stops reading after the empty frame before
    // them.
    const Case cases[] = {
        {"count above the frames present", {0x05, 0x00, 0x01, 0x00, 0x11}, {{0x11}}, 5},
        {"count below the frames present",
         {0x01, 0x00, 0x01, 0x00, 0x11, 0x01, 0x00, 0x22},
         {{0x11}},
         1},
        {"negative count", {0xff, 0xff, 0x01, 0x00, 0x11}, {}, 0},
        {"negative length", {0x02, 0x00, 0x00, 0x00, 0x00, 0x80, 0x11}, {{}}, 2},
        {"a length past the end", {0x01, 0x00, 0xff, 0x7f, 0x11}, {}, 1},
        {"one byte", {0x01}, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CEncodedAudioData received(c.bytes.size(), c.bytes.data());
        // Has to come before FramesOf, which uses up the count.
        EXPECT_EQ(received.GetRemainingFrames(), c.statedFrames);
        EXPECT_EQ(FramesOf(received), c.frames);
    }
    CEncodedAudioData nothing(0, nullptr);
    EXPECT_EQ(FramesOf(nothing).size(), 0u);
}

TEST(DataTypeAudioFrameTest, SamplesPerFrameFollowRateAndDurationAndDurationsAreWholeMilliseconds)
{
    struct Case
    {
        const char* name;
        // Applies the setters in a fixed order, since rate and duration must give the same samples
        // whichever is set first.
        std::function<void(klmultimedia::DataTypeAudioFramePCM&)> set;
        std::uint32_t samples;
        double duration;
    };
    using Format = klmultimedia::DataTypeAudioFramePCM;
    // Samples are rate × duration / 1000, cut to a whole number: 44100 × 2.5 / 1000 = 110.25 gives
    // 110, while the duration stays 2.5. Going from samples to a duration drops the fraction of a
    // millisecond: 100 samples at 48 kHz last 2.08 ms and report 2.
    const Case cases[] = {
        {"20 ms at 48 kHz", [](Format& f) { f.SetSampleRate(48000), f.SetFrameDuration(20); }, 960,
         20.0},
        {"rate after 20 ms", [](Format& f) { f.SetFrameDuration(20), f.SetSampleRate(16000); }, 320,
         20.0},
        {"rate after a duration of 0",
         [](Format& f) { f.SetFrameDuration(0), f.SetSampleRate(48000); }, 0, 0.0},
        {"2.5 ms at 44.1 kHz (truncated)",
         [](Format& f) { f.SetSampleRate(44100), f.SetFrameDuration(2.5); }, 110, 2.5},
        {"160 samples at 8 kHz", [](Format& f) { f.SetSamplesAndRate(160, 8000); }, 160, 20.0},
        {"100 samples at 48 kHz (integer division)",
         [](Format& f) { f.SetSamplesAndRate(100, 48000); }, 100, 2.0},
        {"441 samples at 44.1 kHz", [](Format& f) { f.SetSamplesAndRate(441, 44100); }, 441, 10.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Format format;
        c.set(format);
        EXPECT_EQ(format.GetSamplesPerFrame(), c.samples);
        EXPECT_EQ(format.GetFrameDuration(), c.duration);
    }
    Format stereo;
    stereo.SetSamplesAndRate(960, 48000);
    stereo.SetChannels(2);
    stereo.SetBytesPerSample(2);
    // 960 samples × 2 channels × 2 bytes; samples per frame count one channel.
    EXPECT_EQ(stereo.GetFrameBytes(), 3840u);
}

TEST(DataTypeAudioFrameTest, PCMFormatsComeFromDeviceFormatsAndGoBack)
{
    struct Case
    {
        klmultimedia::AudioDeviceFormat device;
        double duration;
        std::uint32_t samples;
        std::uint32_t frameBytes;
    };
    // For example, 44100 Hz for 20 ms is 882 samples, and × 2 channels × 4 bytes that makes 7056.
    // A duration of 0 gives an empty frame but still keeps the device's rate, channels and sample
    // size.
    const Case cases[] = {
        {{16000, 16, 1}, 20, 320, 640},
        {{48000, 16, 2}, 10, 480, 1920},
        {{44100, 32, 2}, 20, 882, 7056},
        {{8000, 8, 1}, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.device.sampleRate << " Hz, " << c.device.channels
                                        << " channels, " << c.duration << " ms");
        const auto format = klmultimedia::DataTypeAudioFramePCM::Create(c.device, c.duration);
        EXPECT_EQ(format.GetSamplesPerFrame(), c.samples);
        EXPECT_EQ(format.GetFrameDuration(), c.duration);
        EXPECT_EQ(format.GetBytesPerSample(), c.device.bitsPerSample / 8);
        EXPECT_EQ(format.GetFrameBytes(), c.frameBytes);
        // Equality includes the tag, so this holds because the devices above all have tag 1, the
        // one that a format gives back.
        EXPECT_EQ(format.GetDeviceFormat(), c.device);
    }
    // The device group is not part of a frame's format.
    const klmultimedia::AudioDeviceFormat unplayable(16000, 16, 1, 0);
    EXPECT_EQ(klmultimedia::DataTypeAudioFramePCM::Create(unplayable, 20).GetDeviceFormat().tag, 1);
}

TEST(AudioFrameEncodedTest, EveryPayloadFormSharesTheBytes)
{
    const klhelper::ByteArrayTuple tuple = klhelper::ByteArrayTuple::Copy("\x01\x02\x03", 3);
    klmultimedia::AudioFrameEncoded frame;
    frame.SetPayload(tuple);
    EXPECT_EQ(frame.GetPayloadLength(), 3u);
    EXPECT_EQ(frame.GetPayload().get(), tuple.Data());
    // The two owners are the tuple and the frame; a copied payload would leave the count at 1.
    EXPECT_EQ(tuple.data.use_count(), 2);

    const klhelper::ByteArray array(tuple, true);
    frame.SetPayload(array);
    EXPECT_EQ(frame.GetPayload().get(), array.GetData());

    auto bytes = std::shared_ptr<const std::uint8_t[]>(new std::uint8_t[2]{9, 8});
    frame.SetPayload(2, bytes);
    EXPECT_EQ(frame.GetPayload(), bytes);
    // By now the frame has let go of the tuple's bytes, which leaves the tuple and the array as
    // owners.
    EXPECT_EQ(tuple.data.use_count(), 2) << "the array still shares the tuple's bytes";
}

}  // namespace
