#include "platform/audio/HeadlessVoiceDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio/HeadlessAudioHardware.h"
#include "platform/audio/WavFile.h"
#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"

namespace
{

using klplatform::HeadlessAudioHardware;
using klplatform::HeadlessVoiceDevice;
using klplatform::VoiceDevice;

// Records the order of the handlers' calls and what the input handler got.
struct VoiceDeviceJournal
{
    std::string order;
    std::vector<float> captured;
};

bool OpenJournalled(HeadlessVoiceDevice& device, VoiceDeviceJournal& journal, float renderValue,
                    std::uint32_t renderFrames)
{
    return device.Open(
        HeadlessAudioHardware::kSpeakerId, HeadlessAudioHardware::kMicrophoneId,
        [&journal, renderValue, renderFrames](VoiceDevice::RenderBlock& block)
        {
            journal.order += 'R';
            block.frames = std::min(renderFrames, block.capacityFrames);
            std::fill(block.samples, block.samples + block.frames, renderValue);
        },
        [&journal, &device](std::uint32_t frames)
        {
            journal.order += 'I';
            std::vector<float> block(frames);
            EXPECT_TRUE(device.RenderInput(block.data(), frames));
            EXPECT_FALSE(device.RenderInput(block.data(), frames + 1));
            journal.captured.insert(journal.captured.end(), block.begin(), block.end());
        });
}

TEST(HeadlessVoiceDeviceTest, SteppedCyclesRenderThenCaptureAndKeepWhatWasPlayed)
{
    HeadlessVoiceDevice device;
    device.SetPacing(HeadlessVoiceDevice::Pacing::Stepped);
    device.SetMicrophoneTone(1000, 0.5F);
    ASSERT_TRUE(device.SetBufferFrameSize(HeadlessAudioHardware::kMicrophoneId, 160));
    VoiceDeviceJournal journal;
    ASSERT_TRUE(OpenJournalled(device, journal, 0.25F, 100));
    EXPECT_FALSE(device.Step());
    ASSERT_TRUE(device.Start());
    ASSERT_TRUE(device.Step());
    ASSERT_TRUE(device.Step());
    EXPECT_EQ("RIRI", journal.order);

    // A short block is followed by the silence played in its place.
    const auto played = device.Played();
    ASSERT_EQ(320u, played.size());
    EXPECT_EQ(0.25F, played[99]);
    EXPECT_EQ(0.0F, played[100]);
    EXPECT_EQ(0.25F, played[160]);
    // 16 samples per period of the 1-kHz tone, continuous across blocks.
    ASSERT_EQ(320u, journal.captured.size());
    for (std::size_t i = 0; i < journal.captured.size(); ++i)
    {
        ASSERT_NEAR(0.5 * std::sin(2 * M_PI * 1000 * i / 16000.0), journal.captured[i], 1e-5) << i;
    }

    device.Stop();
    EXPECT_FALSE(device.Step());
    EXPECT_FALSE(device.IsRunning());
    float sample = 0;
    EXPECT_FALSE(device.RenderInput(&sample, 1));
}

// The tone keeps its exact phase over a long run: each block starts from
// the sample's own phase, so no error adds up from block to block (here a
// tone whose period is no whole number of samples, in odd-sized blocks, for
// ten minutes).
TEST(HeadlessVoiceDeviceTest, MicrophoneToneKeepsItsPhaseOverALongRun)
{
    constexpr double kFrequency = 440.3;
    constexpr std::uint32_t kFrames = 317;
    constexpr std::uint32_t kBlocks = 10 * 60 * 16000 / kFrames;
    HeadlessVoiceDevice device;
    device.SetPacing(HeadlessVoiceDevice::Pacing::Stepped);
    device.SetMicrophoneTone(kFrequency, 0.5F);
    ASSERT_TRUE(device.SetBufferFrameSize(HeadlessAudioHardware::kMicrophoneId, kFrames));
    std::vector<float> last(kFrames);
    ASSERT_TRUE(device.Open(
        HeadlessAudioHardware::kSpeakerId, HeadlessAudioHardware::kMicrophoneId,
        [](VoiceDevice::RenderBlock& block) { block.silence = true; },
        [&](std::uint32_t frames) { EXPECT_TRUE(device.RenderInput(last.data(), frames)); }));
    ASSERT_TRUE(device.Start());
    for (std::uint32_t block = 0; block < kBlocks; ++block)
    {
        ASSERT_TRUE(device.Step());
    }
    const std::uint64_t first = std::uint64_t{kBlocks - 1} * kFrames;
    for (std::uint32_t i = 0; i < kFrames; ++i)
    {
        const long double phase =
            2 * 3.14159265358979323846264338327950288L * kFrequency * (first + i) / 16000;
        ASSERT_NEAR(0.5 * static_cast<double>(std::sin(phase)), last[i], 1e-5) << i;
    }
}

TEST(HeadlessVoiceDeviceTest, OpenNeedsAnOutputAndAnInputDevice)
{
    HeadlessVoiceDevice device;
    auto none = [](VoiceDevice::RenderBlock&) {};
    auto ignore = [](std::uint32_t) {};
    EXPECT_FALSE(device.SetBufferFrameSize(0, 320));
    EXPECT_FALSE(device.SetBufferFrameSize(HeadlessAudioHardware::kSpeakerId, 320));
    EXPECT_FALSE(device.SetBufferFrameSize(HeadlessAudioHardware::kMicrophoneId, 0));
    EXPECT_FALSE(device.Open(HeadlessAudioHardware::kMicrophoneId,
                             HeadlessAudioHardware::kMicrophoneId, none, ignore));
    EXPECT_FALSE(device.Open(HeadlessAudioHardware::kSpeakerId, 0, none, ignore));
    EXPECT_FALSE(device.Start());
    EXPECT_TRUE(device.Open(HeadlessAudioHardware::kSpeakerId, HeadlessAudioHardware::kMicrophoneId,
                            none, ignore));
}

TEST(HeadlessVoiceDeviceTest, MicrophoneSourcesFromSettingText)
{
    kltest::TempDir folder;
    const std::string file16k = folder.File("16k.wav");
    const std::string file48k = folder.File("48k.wav");
    ASSERT_TRUE(klplatform::WriteWavFile(file16k, 16000, 2, {0.5F, -0.25F, -0.5F, 0.25F}));
    ASSERT_TRUE(klplatform::WriteWavFile(file48k, 48000, 1, {0.5F}));
    const struct
    {
        std::string source;
        bool accepted;
    } cases[] = {
        {"tone:440", true},
        {"tone:0", true},
        {"tone:8000", true},
        {"tone:", false},
        {"tone:abc", false},
        {"tone:440x", false},
        {"tone:8001", false},
        {"tone:-1", false},
        {file16k, true},
        {file48k, false},
        {folder.File("missing.wav"), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        HeadlessVoiceDevice device;
        std::string error;
        EXPECT_EQ(c.accepted, device.SetMicrophoneSource(c.source, &error));
        EXPECT_EQ(c.accepted, error.empty()) << error;
    }

    // A stereo file plays its first channel once, then silence.
    HeadlessVoiceDevice device;
    device.SetPacing(HeadlessVoiceDevice::Pacing::Stepped);
    ASSERT_TRUE(device.SetMicrophoneSource(file16k));
    VoiceDeviceJournal journal;
    ASSERT_TRUE(OpenJournalled(device, journal, 0, 0));
    ASSERT_TRUE(device.Start());
    ASSERT_TRUE(device.Step(3));
    ASSERT_EQ(3u, journal.captured.size());
    EXPECT_NEAR(0.5F, journal.captured[0], 1e-4);
    EXPECT_NEAR(-0.5F, journal.captured[1], 1e-4);
    EXPECT_EQ(0.0F, journal.captured[2]);

    // "tone:0", a participant's silent microphone, replaces the file that
    // would play.
    ASSERT_TRUE(device.SetMicrophoneSource(file16k));
    ASSERT_TRUE(device.SetMicrophoneSource("tone:0"));
    journal.captured.clear();
    ASSERT_TRUE(device.Step(2));
    EXPECT_EQ(std::vector<float>(2, 0.0F), journal.captured);
}

// The real-time clock cycles about once per block duration, and no handler
// runs once Stop has returned.
TEST(HeadlessVoiceDeviceTest, RealTimeClockPacesBlocksAndStopsCleanly)
{
    HeadlessVoiceDevice device;
    ASSERT_TRUE(device.SetBufferFrameSize(HeadlessAudioHardware::kMicrophoneId, 160));  // 10 ms
    std::atomic<int> renders{0};
    std::atomic<int> inputs{0};
    ASSERT_TRUE(device.Open(
        HeadlessAudioHardware::kSpeakerId, HeadlessAudioHardware::kMicrophoneId,
        [&](VoiceDevice::RenderBlock& block)
        {
            block.silence = true;
            ++renders;
        },
        [&](std::uint32_t) { ++inputs; }));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(device.Start());
    ASSERT_TRUE(kltest::WaitUntil([&] { return inputs >= 20; }));
    device.Stop();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // 20 blocks of 10 ms take at least 190 ms (the first cycle is at once).
    EXPECT_GE(elapsed, std::chrono::milliseconds(190));
    const int stopped = renders;
    EXPECT_EQ(stopped, inputs.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(stopped, renders.load());
    EXPECT_EQ(std::vector<float>(static_cast<std::size_t>(stopped) * 160, 0.0F), device.Played());
}

// A render handler that stops or closes the device, or lets go of its last
// owner, on the device's own thread (the caller of Step, or the clock
// thread): the device does not wait for itself, a stopped one calls no input
// handler after it, and no cycle follows.
TEST(HeadlessVoiceDeviceTest, RenderHandlerMayEndTheDevice)
{
    enum class Ending
    {
        Stop,
        Close,
        LastOwnerGone,
    };
    for (const auto pacing :
         {HeadlessVoiceDevice::Pacing::Stepped, HeadlessVoiceDevice::Pacing::RealTime})
    {
        for (const auto ending : {Ending::Stop, Ending::Close, Ending::LastOwnerGone})
        {
            SCOPED_TRACE(static_cast<int>(pacing) * 10 + static_cast<int>(ending));
            auto device = std::make_shared<HeadlessVoiceDevice>();
            device->SetPacing(pacing);
            const std::weak_ptr<HeadlessVoiceDevice> gone = device;
            std::shared_ptr<HeadlessVoiceDevice> owner = device;
            std::atomic<int> renders{0};
            std::atomic<int> inputs{0};
            std::atomic<bool> ended{false};
            ASSERT_TRUE(device->Open(
                HeadlessAudioHardware::kSpeakerId, HeadlessAudioHardware::kMicrophoneId,
                [&, raw = device.get()](VoiceDevice::RenderBlock& block)
                {
                    block.silence = true;
                    ++renders;
                    if (ending == Ending::Stop)
                    {
                        raw->Stop();
                    }
                    else if (ending == Ending::Close)
                    {
                        raw->Close();
                    }
                    else
                    {
                        owner.reset();
                    }
                    ended = true;
                },
                [&](std::uint32_t) { ++inputs; }));
            HeadlessVoiceDevice* const raw = device.get();
            if (ending == Ending::LastOwnerGone)
            {
                device.reset();  // the handler's owner is the last
            }
            ASSERT_TRUE(raw->Start());
            if (pacing == HeadlessVoiceDevice::Pacing::Stepped)
            {
                ASSERT_TRUE(raw->Step());
                if (ending != Ending::LastOwnerGone)
                {
                    EXPECT_FALSE(raw->Step());
                }
            }
            if (ending == Ending::LastOwnerGone)
            {
                ASSERT_TRUE(kltest::WaitUntil([&] { return gone.expired(); }));
            }
            else
            {
                ASSERT_TRUE(kltest::WaitUntil([&] { return ended.load(); }));
                EXPECT_FALSE(device->IsRunning());
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            EXPECT_EQ(1, renders.load());
            // Let go without a stop, the device finishes its cycle, then ends.
            EXPECT_EQ(ending == Ending::LastOwnerGone ? 1 : 0, inputs.load());
        }
    }
}
}  // namespace

namespace
{

// A program plays for hours: the speaker keeps its last 20 seconds, in order,
// and its record does not grow past them.
TEST(HeadlessVoiceDeviceRecordTest, SpeakerKeepsItsLastTwentySeconds)
{
    HeadlessVoiceDevice device;
    device.SetPacing(HeadlessVoiceDevice::Pacing::Stepped);
    float next = 0;
    ASSERT_TRUE(device.Open(
        HeadlessAudioHardware::kSpeakerId, HeadlessAudioHardware::kMicrophoneId,
        [&next](VoiceDevice::RenderBlock& block)
        { std::fill(block.samples, block.samples + block.frames, next); },
        [](std::uint32_t) {}));
    ASSERT_TRUE(device.Start());
    // Blocks of 7 seconds, so that the ring's end falls inside a block.
    constexpr std::uint32_t kSevenSeconds = 7 * VoiceDevice::kSampleRate;
    for (int block = 1; block <= 15; ++block)
    {
        next = static_cast<float>(block) / 16;
        ASSERT_TRUE(device.Step(kSevenSeconds));
    }
    const auto played = device.Played();
    ASSERT_EQ(20u * VoiceDevice::kSampleRate, played.size());
    // 20 s = the last two blocks whole and 6 s of the one before.
    EXPECT_EQ(13.0F / 16, played.front());
    EXPECT_EQ(13.0F / 16, played[6 * VoiceDevice::kSampleRate - 1]);
    EXPECT_EQ(14.0F / 16, played[6 * VoiceDevice::kSampleRate]);
    EXPECT_EQ(15.0F / 16, played.back());
    device.ClearPlayed();
    EXPECT_TRUE(device.Played().empty());
    ASSERT_TRUE(device.Step(160));
    EXPECT_EQ(std::vector<float>(160, 15.0F / 16), device.Played());
}

}  // namespace
