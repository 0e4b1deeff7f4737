#include "platform/audio/pulse/PulseVoiceDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/pulse/PulseAudioHardware.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/Polling.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/ToneFrequency.h"

namespace
{

using klplatform::PulseAudioHardware;
using klplatform::PulseVoiceDevice;
using klplatform::VoiceDevice;
using kltest::PrivateSoundServer;

constexpr double kVoiceTestPi = 3.14159265358979323846;
constexpr std::uint32_t kVoiceTestBlockFrames = 320;  // 20 ms

double ToneFrequency(const std::vector<float>& samples)
{
    return kltest::ToneFrequency(samples, VoiceDevice::kSampleRate, 0.05F);
}

class PulseVoiceDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_server.Started())
        {
            GTEST_SKIP() << m_server.Error();
        }
        if (!kltest::ToolAvailable("sox") || !kltest::ToolAvailable("paplay"))
        {
            GTEST_SKIP() << "sox and paplay are not installed";
        }
        std::string error;
        m_hardware = PulseAudioHardware::Connect(m_server.Server(), error);
        ASSERT_NE(m_hardware, nullptr) << error;
        m_speaker = m_hardware->DeviceForUid(PrivateSoundServer::kSpeakerSink);
        m_microphone = m_hardware->DeviceForUid(PrivateSoundServer::kMicrophoneSource);
        m_device = std::make_shared<PulseVoiceDevice>(*m_hardware);
        ASSERT_TRUE(m_device->SetBufferFrameSize(m_microphone, kVoiceTestBlockFrames));
    }
    void TearDown() override
    {
        if (m_device)
        {
            m_device->Close();
        }
    }

    // Opens the device with a render handler that plays `frequency` (0:
    // silence) and an input handler that keeps what it captured.
    void OpenWithTone(double frequency)
    {
        ASSERT_TRUE(m_device->Open(
            m_speaker, m_microphone,
            [this, frequency](VoiceDevice::RenderBlock& block)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_order += 'R';
                block.frames = block.capacityFrames;
                for (std::uint32_t i = 0; i < block.frames; ++i, ++m_phase)
                {
                    block.samples[i] =
                        static_cast<float>(0.5 * std::sin(2 * kVoiceTestPi * frequency * m_phase /
                                                          VoiceDevice::kSampleRate));
                }
                block.silence = frequency == 0;
            },
            [this](std::uint32_t frames)
            {
                std::vector<float> block(frames);
                EXPECT_TRUE(m_device->RenderInput(block.data(), frames));
                EXPECT_FALSE(m_device->RenderInput(block.data(), frames + 1));
                std::lock_guard<std::mutex> lock(m_mutex);
                m_order += 'I';
                m_blockSizes.push_back(frames);
                m_captured.insert(m_captured.end(), block.begin(), block.end());
            }));
    }

    std::size_t CapturedFrames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_captured.size();
    }

    PrivateSoundServer m_server;
    std::unique_ptr<PulseAudioHardware> m_hardware;
    std::shared_ptr<PulseVoiceDevice> m_device;
    std::uint32_t m_speaker = 0;
    std::uint32_t m_microphone = 0;
    std::mutex m_mutex;
    std::string m_order;
    std::vector<std::uint32_t> m_blockSizes;
    std::vector<float> m_captured;
    std::uint64_t m_phase = 0;
};

TEST_F(PulseVoiceDeviceTest, ATonePlayedIntoTheMicrophoneArrivesAtItsFrequencyInBlocks)
{
    // 48 kHz stereo, as a desktop's sound runs: the server converts it.
    const std::string tone = m_server.Folder() + "/tone.wav";
    ASSERT_EQ(kltest::RunProcess({"sox", "-n", "-r", "48000", "-c", "2", tone, "synth", "2", "sine",
                                  "1000", "vol", "0.5"})
                  .exitStatus,
              0);
    OpenWithTone(0);
    ASSERT_TRUE(m_device->Start());
    EXPECT_TRUE(m_device->IsRunning());
    const auto played = kltest::RunProcess(
        m_server.ClientCommand("paplay", {"--device", PrivateSoundServer::kMicrophoneSink, tone}),
        kltest::ErrorOutput::Capture);
    ASSERT_EQ(played.exitStatus, 0) << played.output;
    m_device->Stop();
    EXPECT_FALSE(m_device->IsRunning());

    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_NEAR(ToneFrequency(m_captured), 1000.0, 10.0);
    for (const auto frames : m_blockSizes)
    {
        ASSERT_EQ(frames, kVoiceTestBlockFrames);
    }
    // Render before input in every cycle.
    for (std::size_t i = 0; i + 1 < m_order.size(); i += 2)
    {
        ASSERT_EQ(m_order.substr(i, 2), "RI") << "at " << i;
    }
}

TEST_F(PulseVoiceDeviceTest, WhatTheRenderHandlerPlaysIsRecordedAtTheSpeakers)
{
    const std::string recording = m_server.Folder() + "/speaker.raw";
    kltest::BackgroundProcess recorder(m_server.ClientCommand(
        "parecord",
        {"--device", std::string(PrivateSoundServer::kSpeakerSink) + ".monitor", "--raw",
         "--latency-msec=20", "--format=float32le", "--rate=16000", "--channels=1", recording}));
    ASSERT_TRUE(recorder.Started());
    OpenWithTone(440);
    ASSERT_TRUE(m_device->Start());
    // What the speaker played so far, as the recorder wrote it.
    std::vector<float> samples;
    const auto readRecording = [&]
    {
        std::ifstream in(recording, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        samples.resize(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return ToneFrequency(samples) > 0;
    };
    ASSERT_TRUE(kltest::WaitUntil(readRecording)) << samples.size() << " samples recorded";
    m_device->Stop();
    EXPECT_NEAR(ToneFrequency(samples), 440.0, 5.0);
    float peak = 0;
    for (const auto s : samples)
    {
        peak = std::max(peak, std::fabs(s));
    }
    EXPECT_NEAR(peak, 0.5F, 0.05F);
}

TEST_F(PulseVoiceDeviceTest, AHandlerThatStopsTheDeviceEndsTheCycles)
{
    ASSERT_TRUE(m_device->Open(
        m_speaker, m_microphone, [](VoiceDevice::RenderBlock& block) { block.frames = 0; },
        [this](std::uint32_t)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_blockSizes.push_back(0);
            m_device->Stop();
        }));
    ASSERT_TRUE(m_device->Start());
    ASSERT_TRUE(kltest::WaitUntil([this] { return !m_device->IsRunning(); }));
    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_EQ(m_blockSizes.size(), 1U);
}

TEST_F(PulseVoiceDeviceTest, UnknownOrWrongWayDevicesAreRefused)
{
    const auto noop = [](VoiceDevice::RenderBlock&) {};
    const auto ignore = [](std::uint32_t) {};
    EXPECT_FALSE(m_device->Open(0, m_microphone, noop, ignore));
    EXPECT_FALSE(m_device->Open(m_speaker, 0, noop, ignore));
    EXPECT_FALSE(m_device->Open(m_microphone, m_speaker, noop, ignore));
    EXPECT_FALSE(m_device->SetBufferFrameSize(m_speaker, kVoiceTestBlockFrames));
    EXPECT_FALSE(m_device->Start());
    float sample = 0;
    EXPECT_FALSE(m_device->RenderInput(&sample, 1));
}

}  // namespace
