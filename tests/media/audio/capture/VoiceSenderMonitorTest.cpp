#include "media/audio/capture/VoiceSenderMonitor.h"

#include <cmath>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "media/audio/capture/NoiseGateHysteresis.h"
#include "media/pipeline/units/ControlData.h"
#include "tests/media/audio/AudioCaptureTestSupport.h"
#include "tests/support/Polling.h"

namespace
{

using klmultimedia::CallbackDescriptor;
using klmultimedia::VoiceSenderMonitor;

std::vector<std::pair<int, float>> MonitorEvents(const kltest::RecordingMediaPoster& recorder)
{
    std::vector<std::pair<int, float>> events;
    for (const auto& posted : recorder.Posted())
        events.emplace_back(posted.kind, posted.floatValue);
    return events;
}

// Each tick posts the threshold (265), then the level (255): the gate's
// indicators, 0 and 0 for a pipeline without gate, nothing without source.
// The levels follow the gate: up with a tone, 0 after a sender status 0.
TEST(VoiceSenderMonitorTest, TicksPostTheGatesIndicators)
{
    auto recorder = std::make_shared<kltest::RecordingMediaPoster>();
    auto monitor = VoiceSenderMonitor::Create(recorder);
    monitor->Tick();
    EXPECT_TRUE(recorder->Posted().empty());

    monitor->SetSource(std::make_shared<klmultimedia::NoiseGateLevelSource>(nullptr));
    monitor->Tick();
    using Events = std::vector<std::pair<int, float>>;
    EXPECT_EQ(MonitorEvents(*recorder), (Events{{265, 0.0f}, {255, 0.0f}}));

    auto gate = std::make_shared<klmultimedia::NoiseGateHysteresis>(16000);
    gate->ApplyAutomatic(false);
    gate->ApplyManualThreshold(60);
    kltest::CapturedUnits out;
    gate->SetOutput(out.Port());
    monitor->SetSource(std::make_shared<klmultimedia::NoiseGateLevelSource>(gate));
    std::vector<std::int16_t> tone(16000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] =
            static_cast<std::int16_t>(std::lround(3000 * std::sin(2 * M_PI * 440.0 * i / 16000.0)));
    for (std::size_t offset = 0; offset < tone.size(); offset += kltest::kCaptureFrame)
        gate->Process(kltest::MakeCaptureFrame(tone.data() + offset, kltest::kCaptureFrame));
    monitor->Tick();
    gate->Process(std::make_shared<MultimediaPipeline::ControlDataSenderStatus>());
    monitor->Tick();
    const auto events = MonitorEvents(*recorder);
    ASSERT_EQ(events.size(), 6u);
    // The open threshold 61 dB: (61 + 0.172) / 55 − 0.63.
    EXPECT_EQ(events[2].first, 265);
    EXPECT_NEAR(events[2].second, 0.4822f, 1e-3f);
    EXPECT_EQ(events[3].first, 255);
    // 20 × log10(2 × 3000 / π) = 65.6 dB: 0.56 on the meter's scale.
    EXPECT_NEAR(events[3].second, 0.56f, 0.01f);
    EXPECT_EQ(events[4], std::make_pair(265, 0.0f));
    EXPECT_EQ(events[5], std::make_pair(255, 0.0f));
}

// The recurring timer ticks every 100 ms until Stop; a second Start keeps
// the one timer; after Stop nothing more is posted.
TEST(VoiceSenderMonitorTest, StartStartStopLeavesNoTimer)
{
    auto recorder = std::make_shared<kltest::RecordingMediaPoster>();
    auto monitor = VoiceSenderMonitor::Create(recorder);
    monitor->SetSource(std::make_shared<klmultimedia::NoiseGateLevelSource>(nullptr));
    monitor->Start();
    monitor->Start();
    EXPECT_TRUE(monitor->IsRunning());
    ASSERT_TRUE(kltest::WaitUntil([&] { return recorder->Posted().size() >= 4; }));
    monitor->Stop();
    EXPECT_FALSE(monitor->IsRunning());
    const auto posted = recorder->Posted().size();
    // Two timers would post in pairs of pairs; one posts 265 and 255 in turn.
    const auto events = MonitorEvents(*recorder);
    for (std::size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].first, i % 2 == 0 ? 265 : 255) << i;
    // A second Stop changes nothing.
    monitor->Stop();
    EXPECT_FALSE(monitor->IsRunning());

    // The running timer holds the monitor: once it is gone, no timer is
    // left that could post.
    std::weak_ptr<VoiceSenderMonitor> watch = monitor;
    monitor.reset();
    EXPECT_TRUE(watch.expired()) << "the stopped timer still holds the monitor";
    EXPECT_EQ(recorder->Posted().size(), posted);
}

}  // namespace
