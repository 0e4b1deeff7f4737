/*
 * Drives a simulated source of computer sound through its public calls and checks the blocks it
 * hands back: their samples, their time stamps and the result of each read. Most tests choose
 * stepped pacing before the start, where a Step releases one block for the Read that follows, so
 * that their outcome does not hang on a clock. Without that choice, blocks fall due in real time,
 * which the last test measures. A helper collects the blocks into one interleaved signal, and
 * another tells how much of that signal lies at a given frequency.
 */
#include "platform/audio/HeadlessComputerSound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/WavFile.h"
#include "tests/support/TempDir.h"

namespace
{

using klplatform::ComputerSoundSource;
using klplatform::HeadlessComputerSound;
using ReadResult = ComputerSoundSource::ReadResult;

// The power of `frequency` in one channel of interleaved samples, relative
// to the signal's whole power (Goertzel).
double ComputerSoundToneShare(const std::vector<std::int16_t>& samples, std::uint32_t channels,
                              std::uint32_t channel, double frequency)
{
    const double pi = 3.14159265358979323846;
    // The exact frequency goes in, not the nearest whole bin, so a tone with a broken number of
    // periods in the signal (523 Hz over 0.2 s has 104.6) still scores close to 1.
    const double coefficient = 2 * std::cos(2 * pi * frequency / ComputerSoundSource::kSampleRate);
    double previous = 0;
    double beforePrevious = 0;
    double energy = 0;
    std::size_t count = 0;
    for (std::size_t i = channel; i < samples.size(); i += channels)
    {
        const double x = samples[i] / 32768.0;
        const double current = x + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
        energy += x * x;
        ++count;
    }
    const double power = previous * previous + beforePrevious * beforePrevious -
                         coefficient * previous * beforePrevious;
    // Scaled so that a pure tone gives about 1: with amplitude A over N samples, power is
    // (A*N/2)^2 and energy N*A*A/2. Silence, or no samples, returns 0 instead of dividing by zero.
    return energy == 0 ? 0 : 2 * power / (static_cast<double>(count) * energy);
}

// The source must already be stepped and started, as each turn releases one block and reads it at
// once. A failed check is reported but does not end the loop.
std::vector<std::int16_t> ReadComputerSoundBlocks(HeadlessComputerSound& source, int blocks)
{
    std::vector<std::int16_t> all;
    ComputerSoundSource::Block block;
    // Negative means no block yet: the first stamp may have any start, and just the distances are
    // checked.
    std::int64_t lastStamp = -1;
    for (int i = 0; i < blocks; ++i)
    {
        source.Step();
        EXPECT_EQ(source.Read(block), ReadResult::Audio);
        // Each block 10 ms after the one before.
        if (lastStamp >= 0)
        {
            EXPECT_EQ(block.timestampMicroseconds - lastStamp, 10000);
        }
        lastStamp = block.timestampMicroseconds;
        all.insert(all.end(), block.samples.begin(), block.samples.end());
    }
    return all;
}

TEST(HeadlessComputerSoundTest, PlaysItsToneOnEveryChannel)
{
    for (const std::uint32_t channels : {1u, 2u})
    {
        SCOPED_TRACE(channels);
        HeadlessComputerSound source;
        source.SetPacing(HeadlessComputerSound::Pacing::Stepped);
        ASSERT_TRUE(source.SetSource("tone:523"));
        ASSERT_TRUE(source.Start(channels));
        const auto samples = ReadComputerSoundBlocks(source, 20);
        // 20 blocks of 480 frames are 9600 frames or 0.2 s; with two channels, 19200 samples.
        ASSERT_EQ(samples.size(), 20u * 480u * channels);
        for (std::uint32_t channel = 0; channel < channels; ++channel)
        {
            EXPECT_GT(ComputerSoundToneShare(samples, channels, channel, 523), 0.9);
            // 440 Hz lies 83 Hz off, 16.6 periods over 0.2 s, so well under a thousandth of a
            // 523-Hz tone leaks into it.
            EXPECT_LT(ComputerSoundToneShare(samples, channels, channel, 440), 0.05);
        }
    }
}

TEST(HeadlessComputerSoundTest, PlaysA48kHzFileInALoopAndRefusesOthers)
{
    kltest::TempDir folder;
    // A mono file of 15 ms holding 1000 Hz: shorter than two blocks, so it loops.
    std::vector<float> tone(720);
    for (std::size_t i = 0; i < tone.size(); ++i)
    {
        // 1000 Hz has 48 samples per period, so 720 samples hold 15 whole periods and the loop
        // joins without a jump in phase that would lower the tone's share.
        tone[i] = 0.5F * static_cast<float>(std::sin(2 * 3.14159265358979323846 * 1000 *
                                                     static_cast<double>(i) / 48000));
    }
    const std::string path = folder.File("sound.wav");
    ASSERT_TRUE(klplatform::WriteWavFile(path, 48000, 1, tone));
    const std::string slow = folder.File("slow.wav");
    // The same samples at another rate, so the rate alone can cause the refusal, and the error
    // must name the rate that is wanted.
    ASSERT_TRUE(klplatform::WriteWavFile(slow, 16000, 1, tone));

    HeadlessComputerSound source;
    source.SetPacing(HeadlessComputerSound::Pacing::Stepped);
    std::string error;
    EXPECT_FALSE(source.SetSource(slow, &error));
    EXPECT_NE(error.find("48000"), std::string::npos) << error;
    EXPECT_FALSE(source.SetSource(folder.File("missing.wav"), &error));
    ASSERT_TRUE(source.SetSource(path, &error)) << error;
    ASSERT_TRUE(source.Start(2));
    // 4800 frames, or six and two thirds passes through the file.
    const auto samples = ReadComputerSoundBlocks(source, 10);
    EXPECT_GT(ComputerSoundToneShare(samples, 2, 0, 1000), 0.9);
    // The one channel of the file has to be heard on both channels of the stereo start.
    EXPECT_GT(ComputerSoundToneShare(samples, 2, 1, 1000), 0.9);
    // The loop starts over: block 3 begins at frame 1440, two file lengths in.
    EXPECT_EQ(samples[2 * 1440], samples[0]);
}

TEST(HeadlessComputerSoundTest, SourceTextsAreCheckedAndPausedReportsPause)
{
    const struct
    {
        const char* text;
        // Zero is a valid tone, while 30000 is above 24000, half the sample rate.
        bool accepted;
    } cases[] = {{"tone:523", true},    {"tone:0", true},   {"tone:", false}, {"tone:x", false},
                 {"tone:30000", false}, {"tone:-5", false}, {"paused", true}};
    for (const auto& entry : cases)
    {
        HeadlessComputerSound source;
        std::string error;
        EXPECT_EQ(source.SetSource(entry.text, &error), entry.accepted) << entry.text;
    }

    HeadlessComputerSound source;
    source.SetPacing(HeadlessComputerSound::Pacing::Stepped);
    ASSERT_TRUE(source.SetSource("paused"));
    ComputerSoundSource::Block block;
    EXPECT_EQ(source.Read(block), ReadResult::Nothing);  // not started
    // A refused channel count leaves the source able to start with a valid one.
    EXPECT_FALSE(source.Start(3));
    ASSERT_TRUE(source.Start(1));
    // Nothing released yet: the wait ends after one block's time.
    EXPECT_EQ(source.Read(block), ReadResult::Nothing);
    source.Step();
    EXPECT_EQ(source.Read(block), ReadResult::Paused);
    EXPECT_TRUE(block.samples.empty());
    // Lifting the pause while running takes effect with the next released block.
    source.SetPaused(false);
    source.Step();
    EXPECT_EQ(source.Read(block), ReadResult::Audio);
    EXPECT_EQ(block.samples.size(), 480u);
}

TEST(HeadlessComputerSoundTest, RealTimeBlocksArePacedAndStopWakesAReader)
{
    HeadlessComputerSound source;
    // Taken before the start, from which the blocks are due.
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(source.Start(1));
    ComputerSoundSource::Block block;
    for (int i = 0; i < 11; ++i)
    {
        ASSERT_EQ(source.Read(block), ReadResult::Audio);
    }
    // The eleventh block is due 100 ms after the start.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(100));

    HeadlessComputerSound stepped;
    stepped.SetPacing(HeadlessComputerSound::Pacing::Stepped);
    ASSERT_TRUE(stepped.Start(1));
    std::thread reader(
        [&]
        {
            ComputerSoundSource::Block mine;
            // No block is ever released here, so Read gives Nothing both when its wait runs out
            // and after Stop; IsRunning tells the two apart. If Stop did not end this loop, the
            // join below would hang.
            while (stepped.Read(mine) != ReadResult::Nothing || stepped.IsRunning())
            {
            }
        });
    stepped.Stop();
    reader.join();
    EXPECT_FALSE(stepped.IsRunning());
}

}  // namespace
