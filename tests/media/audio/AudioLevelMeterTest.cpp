#include "media/audio/AudioLevelMeter.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using klmultimedia::AudioLevelMeter;

TEST(AudioLevelMeterTest, WindowFillsBeforeTheFirstLevel)
{
    AudioLevelMeter meter(300);
    ASSERT_EQ(meter.GetWindowLength(), 11u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(meter.AddSample(20000), 0.0f) << i;
    EXPECT_GT(meter.AddSample(20000), 0.0f);
    // At the gate's 16 kHz: 534 samples, a third of a 10-Hz period.
    EXPECT_EQ(AudioLevelMeter(16000).GetWindowLength(), 534u);
}

// A window of one sample shows the high-pass filter's output directly: a
// constant input decays by 0.996 each sample; zeros give 0.
TEST(AudioLevelMeterTest, ConstantInputDecaysThroughTheHighPass)
{
    AudioLevelMeter meter(0);
    ASSERT_EQ(meter.GetWindowLength(), 1u);
    for (const int expected : {996, 992, 988, 984})
        EXPECT_FLOAT_EQ(meter.AddSample(1000), 20.0f * std::log10(static_cast<float>(expected)));
    AudioLevelMeter zeros(300);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(zeros.AddSample(0), 0.0f);
}

// A sine's mean magnitude is 2A/π: its level is 20 × log10 of that, for any
// amplitude the meter is meant for.
TEST(AudioLevelMeterTest, SineLevelIsItsMeanMagnitude)
{
    for (const double amplitude : {300.0, 3000.0, 30000.0})
    {
        SCOPED_TRACE(amplitude);
        AudioLevelMeter meter(16000);
        float level = 0;
        for (int i = 0; i < 16000; ++i)
            level = meter.AddSample(static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(2 * M_PI * 440.0 * i / 16000.0))));
        EXPECT_NEAR(level, 20.0 * std::log10(2.0 * amplitude / M_PI), 0.15);
    }
}

TEST(AudioLevelMeterTest, GainCorrection)
{
    struct Case
    {
        float gain;
        float decibels;
    };
    const Case cases[] = {
        {1.0f, -0.172f},
        {0.01f, 33.979f},  // below 0.02: 20 × log10(50)
        {0.0f, 33.979f},
        // 0.02f is just below 0.02 as a double: still the floor.
        {0.02f, 33.979f},
        {0.0201f, 20.0f * std::log10(1.0f / 0.0401f)},
        {0.48f, 6.0206f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gain);
        AudioLevelMeter meter(16000);
        meter.SetLevel(c.gain);
        EXPECT_NEAR(meter.GetLevel(), c.decibels, 0.001);
    }
}

}  // namespace
