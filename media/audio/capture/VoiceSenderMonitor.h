#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "media/audio/MediaEvents.h"

namespace klhelper
{
class RecurringTimer;
}

namespace klmultimedia
{

// What the level monitor reads of the voice sender's audio pipeline: whether
// it has its noise gate and the gate's two indicators (NoiseGateHysteresis).
class IVoiceSenderLevelSource
{
public:
    virtual ~IVoiceSenderLevelSource() = default;
    virtual bool HasNoiseGate() const = 0;
    virtual float GetNoiseGateThreshold() const = 0;
    virtual float GetNoiseGateLevel() const = 0;
};

class NoiseGateHysteresis;

// The indicators of a noise gate, or none (then 0 and no gate).
class NoiseGateLevelSource : public IVoiceSenderLevelSource
{
public:
    explicit NoiseGateLevelSource(std::shared_ptr<NoiseGateHysteresis> gate);
    bool HasNoiseGate() const override { return m_gate != nullptr; }
    float GetNoiseGateThreshold() const override;
    float GetNoiseGateLevel() const override;

private:
    const std::shared_ptr<NoiseGateHysteresis> m_gate;
};

// The microphone meter's feed: every 100 ms it reads the noise gate's
// threshold and level indicators and posts them as media events 265 and
// 255 (both 0 while the pipeline has no gate; nothing without a source).
//
// Threads: Tick runs on the I/O worker (the recurring timer); SetSource,
// Start and Stop come from the voice sender. The source pointer is guarded
// by a mutex that only those calls and Tick's copy take; the indicators are
// atomics of the gate. Once Stop has returned no tick runs.
class VoiceSenderMonitor : public std::enable_shared_from_this<VoiceSenderMonitor>
{
public:
    static constexpr std::chrono::milliseconds kInterval{100};

    // A stopped monitor without source that posts to `manager` (the media
    // manager in the product).
    static std::shared_ptr<VoiceSenderMonitor> Create(
        std::shared_ptr<IMediaCallbackPoster> manager);
    ~VoiceSenderMonitor();
    VoiceSenderMonitor(const VoiceSenderMonitor&) = delete;
    VoiceSenderMonitor& operator=(const VoiceSenderMonitor&) = delete;

    void SetSource(std::shared_ptr<IVoiceSenderLevelSource> source);
    // Starts the recurring timer, which holds the monitor; nothing when it
    // runs. Throws std::bad_weak_ptr on a monitor not held by a shared pointer.
    void Start();
    // Stops and drops the timer; nothing when stopped.
    void Stop();
    bool IsRunning() const;

    void Tick();

private:
    explicit VoiceSenderMonitor(std::shared_ptr<IMediaCallbackPoster> manager);

    const std::shared_ptr<IMediaCallbackPoster> m_manager;
    mutable std::mutex m_mutex;  // guards both members below
    std::shared_ptr<IVoiceSenderLevelSource> m_source;
    std::shared_ptr<klhelper::RecurringTimer> m_timer;
};

}  // namespace klmultimedia
