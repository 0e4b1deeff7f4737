/*
 * Plays a tone into the default sink of a private sound server and checks that PulseComputerSound
 * hands it back as blocks of fixed size with rising timestamps. The test pulls the blocks itself
 * with Read and gathers one channel until the tone can be measured, then compares its pitch and
 * the blocks' average spacing, and at last stops the source.
 */
#include "platform/audio/pulse/PulseComputerSound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/audio/pulse/PulseAudioHardware.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ToneFrequency.h"

namespace
{

using klplatform::ComputerSoundSource;
using klplatform::PulseAudioHardware;
using klplatform::PulseComputerSound;
using kltest::PrivateSoundServer;

TEST(PulseComputerSoundTest, WhatTheDefaultSinkPlaysArrivesInTimedBlocks)
{
    PrivateSoundServer server;
    if (!server.Started() || !kltest::ToolAvailable("sox") || !kltest::ToolAvailable("paplay"))
    {
        GTEST_SKIP() << "no private sound server with sox and paplay: " << server.Error();
    }
    std::string error;
    const auto hardware = PulseAudioHardware::Connect(server.Server(), error);
    ASSERT_NE(hardware, nullptr) << error;
    PulseComputerSound source(*hardware);
    // Three channels are refused and leave the source stopped; a valid Start still works
    // afterwards.
    EXPECT_FALSE(source.Start(3));
    EXPECT_FALSE(source.IsRunning());
    ASSERT_TRUE(source.Start(2));

    // A program of the machine plays a tone at the sink's own rate.
    const std::string tone = server.Folder() + "/tone.wav";
    ASSERT_EQ(kltest::RunProcess({"sox", "-n", "-r", "44100", "-c", "2", tone, "synth", "3", "sine",
                                  "700", "vol", "0.5"})
                  .exitStatus,
              0);
    // paplay is given no device, so it plays to the default sink, and it runs beside the loop that
    // reads.
    kltest::BackgroundProcess player(server.ClientCommand("paplay", {tone}));
    ASSERT_TRUE(player.Started());

    std::vector<std::int16_t> left;
    std::int64_t firstTimestamp = 0;
    // Starting at 0 also demands that the first block's timestamp is above zero.
    std::int64_t lastTimestamp = 0;
    int blocks = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Goes on until the samples give a frequency. If the deadline passes first, the frequency is
    // still 0 and the check after the loop fails.
    while (kltest::ToneFrequency(left, ComputerSoundSource::kSampleRate, std::int16_t{1000}) == 0 &&
           std::chrono::steady_clock::now() < deadline)
    {
        ComputerSoundSource::Block block;
        // A read without audio is just tried again; the deadline bounds the loop.
        if (source.Read(block) != ComputerSoundSource::ReadResult::Audio)
        {
            continue;
        }
        // The samples of both channels alternate, so a block has two for each frame.
        ASSERT_EQ(block.samples.size(), 2 * ComputerSoundSource::kBlockFrames);
        EXPECT_GT(block.timestampMicroseconds, lastTimestamp);
        if (blocks++ == 0)
        {
            firstTimestamp = block.timestampMicroseconds;
        }
        lastTimestamp = block.timestampMicroseconds;
        // Steps over the right channel's samples.
        for (std::size_t i = 0; i < block.samples.size(); i += 2)
        {
            left.push_back(block.samples[i]);
        }
    }
    EXPECT_NEAR(kltest::ToneFrequency(left, ComputerSoundSource::kSampleRate, std::int16_t{1000}),
                700.0, 8.0);
    // 10 ms apart on average: the arrival of single fragments jitters.
    ASSERT_GT(blocks, 50);
    // There is one gap fewer than blocks: 101 blocks span 100 gaps, about 1,000,000 microseconds.
    EXPECT_NEAR(static_cast<double>(lastTimestamp - firstTimestamp) / (blocks - 1), 10000.0,
                1500.0);
    source.Stop();
    EXPECT_FALSE(source.IsRunning());
    ComputerSoundSource::Block block;
    // After Stop a read gives Nothing, not audio left over from before.
    EXPECT_EQ(source.Read(block), ComputerSoundSource::ReadResult::Nothing);
}

}  // namespace
