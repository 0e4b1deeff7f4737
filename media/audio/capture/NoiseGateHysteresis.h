#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/threads/SignalConnectionDeclarations.h"
#include "media/audio/capture/AudioLevelMeter.h"
#include "media/pipeline/stages/IFilter.h"
#include "media/voip/IThresholdSelector.h"

namespace klmultimedia
{

class AudioFrameMonoPCMInt16;

// The capture chain's gate: it measures the level of every sample and runs a
// four-state gate with two thresholds (hysteresis) and attack and release
// ramps, applied to the signal 25 ms late, so that the ramp has opened by
// the time the first loud sample leaves. While it stays closed no frame is
// passed; each change between closed and not closed goes downstream first
// as a sender status (1 talking, 0 silent). The thresholds come from the
// user's setting or, in automatic mode, from the threshold selector.
//
// Threads: Process runs on the thread of the pipe in front (one unit at a
// time). The settings callbacks run in the thread that changes a setting and
// the level monitor reads the indicators from its timer thread: thresholds,
// the automatic flag and the indicators are atomics and the output port is
// swapped atomically, so the capture thread never waits on a lock.
class NoiseGateHysteresis : public MultimediaPipeline::IFilter,
                            public std::enable_shared_from_this<NoiseGateHysteresis>
{
public:
    // "MultiMedia\NoiseGateThresholdV3"'s default.
    static constexpr int kDefaultManualThreshold = 12;

    enum GateState : std::int32_t
    {
        StateOpen = 1,
        StateClosing = 2,
        StateOpening = 3,
        StateClosed = 4
    };

    // With a ThresholdSelectorHist (also when `selector` is empty).
    explicit NoiseGateHysteresis(std::uint32_t sampleRate);
    NoiseGateHysteresis(std::uint32_t sampleRate, std::unique_ptr<IThresholdSelector> selector);
    ~NoiseGateHysteresis() override;
    NoiseGateHysteresis(const NoiseGateHysteresis&) = delete;
    NoiseGateHysteresis& operator=(const NoiseGateHysteresis&) = delete;

    // Follows "MultiMedia\AudioAutoNoisegate" and "MultiMedia\NoiseGateThresholdV3"
    // of the process-wide user settings (their defaults when there are none)
    // and applies both once. Called once, after the filter is owned by a
    // shared pointer (std::bad_weak_ptr otherwise); the subscriptions end
    // with the filter.
    void ConnectSettings();

    // Mono frames are gated in place; a sender status passes (a status 0 sets
    // both indicators to 0); every other unit is dropped.
    void Process(const MultimediaPipeline::DataPtr& unit) override;
    void SetOutput(const MultimediaPipeline::PipeInputPortPtr& output) override;
    void Reset() override {}

    // For the level meter (0 … about 1): the open threshold and the last
    // sample's level, on the meter's scale.
    float GetThresholdIndicator() const { return m_thresholdIndicator.load(); }
    float GetLevelIndicator() const { return m_levelIndicator.load(); }

    GateState GetState() const { return m_state; }
    float GetOpenThreshold() const { return m_openThreshold.load(); }
    float GetCloseThreshold() const { return m_closeThreshold.load(); }
    bool IsAutomatic() const { return m_automatic.load(); }

    // What the settings callbacks do; public for the owner that sets a
    // value without the settings store. Turning automatic mode on resets the
    // selector before the next frame.
    void ApplyAutomatic(bool automatic);
    void ApplyManualThreshold(int threshold);

    // "VoIP: Noisegate ratio" is logged every this many frames.
    static constexpr std::uint32_t kRatioLogFrames = 3000;

private:
    void ProcessFrame(AudioFrameMonoPCMInt16& frame, const MultimediaPipeline::DataPtr& unit);
    void StepState(double level);
    std::int16_t DelayAndGain(std::int16_t sample);
    void Push(const MultimediaPipeline::DataPtr& unit);
    void StoreManualThresholds();

    GateState m_state = StateClosed;
    bool m_lastClosed = false;
    AudioLevelMeter m_levelMeter;
    std::unique_ptr<IThresholdSelector> m_selector;
    std::atomic<float> m_openThreshold{20.0f};
    std::atomic<float> m_closeThreshold{20.0f};
    std::uint32_t m_openCounter = 0;
    std::uint32_t m_closeCounter = 0;
    float m_gain = 1.0f;
    std::atomic<bool> m_automatic{false};
    // Set by the settings thread, acted on by the next frame.
    std::atomic<bool> m_selectorResetPending{false};
    std::atomic<bool> m_manualThresholdPending{false};
    // The user's threshold setting, in force whenever automatic mode is off.
    std::atomic<int> m_manualThreshold{kDefaultManualThreshold};
    std::uint32_t m_framesNotOpen = 0;
    std::uint32_t m_framesOpen = 0;
    // The delay line: a ring of m_delayCapacity samples, m_delayHeld of them
    // from m_delayOldest on.
    std::vector<std::int16_t> m_delayLine;
    std::size_t m_delayOldest = 0;
    std::size_t m_delayHeld = 0;
    const std::uint32_t m_releaseLength;
    const std::uint32_t m_attackLength;
    MultimediaPipeline::PipeInputPortPtr m_output;  // atomic_load / atomic_store only
    std::atomic<bool> m_dropLogged{false};
    std::atomic<float> m_thresholdIndicator{0.0f};
    std::atomic<float> m_levelIndicator{0.0f};
    std::vector<boost::signals2::scoped_connection> m_settingsConnections;
};

}  // namespace klmultimedia
