#include "media/voip/receiver/VoiceReceiverMonitor.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "tests/media/audio/AudioCaptureTestSupport.h"

namespace
{

using klmultimedia::CallbackDescriptor;
using klmultimedia::VoiceReceiverMonitor;

// 100-ms frames of a continuous 440-Hz sine at 16 kHz: long enough that the
// meter's high-pass has settled on every reported frame (its transient
// after a jump decays by 0.996 a sample), and more than its 534-sample window.
constexpr std::int32_t kMonitorRate = 16000;
constexpr std::int32_t kMonitorFrame = 1600;

class SineFrames
{
public:
    explicit SineFrames(double amplitude) : m_amplitude(amplitude) {}

    MultimediaPipeline::DataPtr Next()
    {
        auto frame =
            std::make_shared<klmultimedia::AudioFrameMonoPCMInt16>(kMonitorRate, kMonitorFrame);
        for (std::int32_t i = 0; i < kMonitorFrame; ++i, ++m_sample)
            frame->GetSamples()[i] = static_cast<std::int16_t>(std::lround(
                m_amplitude * std::sin(2 * M_PI * 440.0 * double(m_sample) / kMonitorRate)));
        return frame;
    }

private:
    const double m_amplitude;
    std::int64_t m_sample = 0;
};

MultimediaPipeline::DataPtr SenderStatus(std::int32_t status)
{
    auto unit = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    unit->SetStatus(status);
    return unit;
}

std::vector<float> RemoteLevels(const kltest::RecordingMediaPoster& recorder)
{
    std::vector<float> levels;
    for (const auto& posted : recorder.Posted())
    {
        EXPECT_EQ(posted.kind, CallbackDescriptor::KindRemoteAudioLevel);
        levels.push_back(posted.floatValue);
    }
    return levels;
}

// A sine's mean magnitude is 2A/π, so the meter reads 20 × log10(2A/π) dB
// and the event carries that over 90.35: computed by hand for each
// amplitude (45.62, 65.62 and 85.62 dB), silence reads 0.
TEST(VoiceReceiverMonitorTest, EveryFifthFrameReportsItsLevelOverTheScale)
{
    struct Case
    {
        double amplitude;
        float expected;
    };
    for (const Case& test :
         {Case{0, 0.0f}, Case{300, 0.5049f}, Case{3000, 0.7263f}, Case{30000, 0.9477f}})
    {
        SCOPED_TRACE(test.amplitude);
        auto recorder = std::make_shared<kltest::RecordingMediaPoster>();
        auto monitor = VoiceReceiverMonitor::Create(recorder);
        const auto slot = monitor->GetDataSlot();
        SineFrames frames(test.amplitude);
        for (int frame = 1; frame <= 4; ++frame)
            slot(frames.Next());
        EXPECT_TRUE(recorder->Posted().empty());
        slot(frames.Next());
        for (int frame = 6; frame <= 9; ++frame)
            slot(frames.Next());
        EXPECT_EQ(recorder->Posted().size(), 1u);
        slot(frames.Next());
        const auto levels = RemoteLevels(*recorder);
        ASSERT_EQ(levels.size(), 2u);
        for (const float level : levels)
            EXPECT_NEAR(level, test.expected, 0.002f);
    }
}

// A sender that stops reports 0 at once and starts the count again; one
// that starts, other control units and an empty unit report nothing.
TEST(VoiceReceiverMonitorTest, AStoppedSenderReportsSilenceAndRestartsTheCount)
{
    auto recorder = std::make_shared<kltest::RecordingMediaPoster>();
    auto monitor = VoiceReceiverMonitor::Create(recorder);
    SineFrames frames(3000);
    for (int frame = 0; frame < 3; ++frame)
        monitor->OnData(frames.Next());
    monitor->OnData(SenderStatus(1));
    monitor->OnData(std::make_shared<MultimediaPipeline::ControlDataEndOfStream>());
    monitor->OnData(nullptr);
    EXPECT_TRUE(recorder->Posted().empty());
    monitor->OnData(SenderStatus(0));
    EXPECT_EQ(RemoteLevels(*recorder), std::vector<float>{0.0f});
    for (int frame = 0; frame < 4; ++frame)
        monitor->OnData(frames.Next());
    EXPECT_EQ(recorder->Posted().size(), 1u);
    monitor->OnData(frames.Next());
    const auto levels = RemoteLevels(*recorder);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_NEAR(levels[1], 0.7263f, 0.002f);
}

// The tap may hand a unit after the receiver let the monitor go: the slot
// drops it.
TEST(VoiceReceiverMonitorTest, TheSlotOutlivesItsMonitorQuietly)
{
    auto recorder = std::make_shared<kltest::RecordingMediaPoster>();
    auto monitor = VoiceReceiverMonitor::Create(recorder);
    const auto slot = monitor->GetDataSlot();
    monitor.reset();
    SineFrames frames(3000);
    for (int frame = 0; frame < 5; ++frame)
        slot(frames.Next());
    slot(SenderStatus(0));
    EXPECT_TRUE(recorder->Posted().empty());
}

}  // namespace
