#include "media/audio/capture/AudioLevelMeter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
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

// Levels of input sequences as an independent single-precision model of the
// meter computes them (Python, each step rounded to float32 as the meter
// does it): y = trunc((x + y' − x') × 0.996) clamped to 16 bits, the integer
// mean of |y| over the window, 20 × log10 of it. The full-scale step after a
// long DC run is the one input that the clamp decides (without it the level
// after the step would be 84.25 dB).
TEST(AudioLevelMeterTest, LevelsFollowTheFormulaOnATableOfInputs)
{
    const auto repeat = [](std::vector<int> pattern, int times)
    {
        std::vector<int> samples;
        for (int i = 0; i < times; ++i)
            samples.insert(samples.end(), pattern.begin(), pattern.end());
        return samples;
    };
    const auto join = [](std::vector<std::vector<int>> parts)
    {
        std::vector<int> samples;
        for (const auto& part : parts)
            samples.insert(samples.end(), part.begin(), part.end());
        return samples;
    };
    std::vector<int> ramp;
    for (int i = 0; i < 400; ++i)
        ramp.push_back(std::min(32767, i * 300));
    const struct
    {
        const char* name;
        std::uint32_t interval;
        std::vector<int> samples;
        std::vector<std::pair<std::size_t, float>> levels;  // (sample index, dB)
    } cases[] = {
        {"DC of 1000, window 11",
         300,
         repeat({1000}, 30),
         {{9, 0.0f}, {10, 59.788994f}, {11, 59.753326f}, {29, 59.084850f}}},
        {"full-scale step after DC, window 4",
         90,
         join({repeat({32767}, 2000), repeat({-32768}, 8)}),
         {{1999, 0.0f},
          {2000, 78.267799f},
          {2001, 84.270889f},
          {2003, 90.256355f},
          {2007, 90.116562f}}},
        {"alternating full scale, window 3",
         60,
         repeat({32767, -32768}, 10),
         {{1, 0.0f}, {2, 90.285378f}, {3, 90.297058f}, {19, 90.297058f}}},
        {"impulse in silence, window 5",
         120,
         join({repeat({0}, 20), {5000}, repeat({0}, 10)}),
         {{19, 0.0f}, {20, 59.965187f}, {24, 60.086426f}, {25, 24.608978f}, {30, 21.583624f}}},
        {"mean below one, window 11", 300, repeat({1, -1}, 20), {{10, 0.0f}, {39, 0.0f}}},
        {"ramp to full scale, window 101",
         3000,
         ramp,
         {{100, 82.360657f}, {109, 83.693832f}, {150, 86.804512f}, {399, 80.089867f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioLevelMeter meter(c.interval);
        std::vector<float> levels;
        for (const int sample : c.samples)
            levels.push_back(meter.AddSample(static_cast<std::int16_t>(sample)));
        for (const auto& [index, decibels] : c.levels)
            EXPECT_NEAR(levels.at(index), decibels, 1e-3) << "at sample " << index;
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
