/*
 * Pins down how an audio format compares, sorts and turns into a stream description. Constructor
 * values run sample rate, bits, channels, tag, while sorting looks at tag, rate, channels, bits.
 * Equality and order have to agree, because formats also serve as map keys.
 */
#include <map>

#include <gtest/gtest.h>

#include "media/voip/AudioFormat.h"

namespace
{

using klmultimedia::AudioFormat;

TEST(AudioFormatTest, DefaultIsEmptyWithTagOne)
{
    const AudioFormat format;
    EXPECT_EQ(format, AudioFormat(0, 0, 0, 1));
}

TEST(AudioFormatTest, EqualityNeedsAllFourFields)
{
    const AudioFormat base(16000, 16, 1, 1);
    // Leaving the tag out gives tag 1. The four unequal formats each differ from the base in one
    // field, so a comparison that skips a field fails on its own line.
    EXPECT_EQ(base, AudioFormat(16000, 16, 1));
    EXPECT_NE(base, AudioFormat(16001, 16, 1, 1));
    EXPECT_NE(base, AudioFormat(16000, 8, 1, 1));
    EXPECT_NE(base, AudioFormat(16000, 16, 2, 1));
    EXPECT_NE(base, AudioFormat(16000, 16, 1, 2));
}

// Tag (signed) first, then sample rate, channels and bits.
TEST(AudioFormatTest, OrdersByTagRateChannelsBits)
{
    struct Case
    {
        AudioFormat lower;
        AudioFormat higher;
    };
    // In all rows but the last, a lower-ranked field pulls the other way: in the third, 32 bits
    // and 2 channels must not outweigh 8000 < 16000.
    const Case cases[] = {
        {{48000, 16, 2, 1}, {8000, 16, 1, 2}},  // the tag outweighs everything
        {{48000, 16, 2, -1}, {8000, 8, 1, 0}},  // a negative tag sorts first
        {{8000, 32, 2, 1}, {16000, 8, 1, 1}},   // then the rate
        {{16000, 32, 1, 1}, {16000, 8, 2, 1}},  // then the channels
        {{16000, 8, 2, 1}, {16000, 16, 2, 1}},  // then the bits
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lower.sampleRate << "/" << c.lower.tag << " < "
                                        << c.higher.sampleRate << "/" << c.higher.tag);
        EXPECT_TRUE(c.lower < c.higher);
        EXPECT_FALSE(c.higher < c.lower);
    }
    // Neither of two equal formats may sort first, or a map would store them as separate keys.
    EXPECT_FALSE(AudioFormat(16000, 16, 1) < AudioFormat(16000, 16, 1));
}

TEST(AudioFormatTest, KeysAMapOfDeviceFormats)
{
    std::map<klmultimedia::AudioDeviceFormat, int> hubs;
    hubs[{16000, 16, 1, 1}] = 1;
    hubs[{16000, 16, 1, 2}] = 2;
    hubs[{16000, 16, 1, 1}] = 3;
    ASSERT_EQ(hubs.size(), 2u);
    // The third write replaced the first value, and tag 1 sorts before tag 2.
    EXPECT_EQ(hubs.begin()->second, 3);
}

TEST(AudioFormatTest, StreamDescriptionIsPackedSignedPCM)
{
    struct Case
    {
        AudioFormat format;
        std::uint32_t bytesPerFrame;
    };
    // Bytes per frame are bits / 8 × channels: 24-bit stereo gives 3 × 2 = 6, without padding
    // samples to 4 bytes.
    const Case cases[] = {
        {{16000, 16, 1}, 2},
        {{48000, 16, 2}, 4},
        {{44100, 24, 2}, 6},
        {{8000, 8, 1}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format.sampleRate);
        const auto description = c.format.ToStreamDescription();
        EXPECT_DOUBLE_EQ(description.sampleRate, c.format.sampleRate);
        EXPECT_EQ(description.encoding,
                  klmultimedia::AudioStreamDescription::SampleEncodingLinearPCM);
        EXPECT_EQ(description.flags, 44u);
        EXPECT_EQ(description.bytesPerFrame, c.bytesPerFrame);
        EXPECT_EQ(description.bytesPerPacket, c.bytesPerFrame);
        EXPECT_EQ(description.framesPerPacket, 1u);
        EXPECT_EQ(description.channelsPerFrame, c.format.channels);
        EXPECT_EQ(description.bitsPerChannel, c.format.bitsPerSample);
        EXPECT_EQ(description.reserved, 0u);
    }
}

}  // namespace
