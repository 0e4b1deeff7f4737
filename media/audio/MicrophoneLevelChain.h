#pragma once

#include <memory>

#include "media/audio/AudioDeviceIdentifier.h"
#include "media/audio/MediaEvents.h"
#include "media/audio/VoiceCaptureMac.h"

namespace klmultimedia
{

class NoiseGateHysteresis;
class VoiceSenderMonitor;

// What feeds a microphone meter while no voice is sent: the audio side of the
// voice sender up to its noise gate and nothing after it. The capture source
// runs on the voice unit, its frames pass the noise gate (which follows the
// user's threshold settings) and are dropped there, and the level monitor
// posts the gate's threshold and level (events 265 and 255) to the media
// manager every 100 ms.
//
// Threads: made, started and stopped on one thread (the main thread in the
// product); frames pass on the unit's thread, the monitor ticks on the core
// timers. Once Stop has returned no tick runs and the unit of this chain is
// released (the process's unit stops with its last holder).
class MicrophoneLevelChain
{
public:
    // Posts to `manager`; `unit` gives the voice unit at each Start
    // (GetProcessVoiceCaptureUnit in the product).
    MicrophoneLevelChain(std::shared_ptr<IMediaCallbackPoster> manager,
                         VoiceCaptureMac::UnitProvider unit);
    ~MicrophoneLevelChain();
    MicrophoneLevelChain(const MicrophoneLevelChain&) = delete;
    MicrophoneLevelChain& operator=(const MicrophoneLevelChain&) = delete;

    // Captures from `input` (a device UID or the default-input marker); a
    // running chain is stopped first. False, and stopped, when the unit did
    // not start.
    bool Start(const AudioDeviceIdentifier& input);
    void Stop();
    bool IsRunning() const { return m_capture != nullptr; }

    // The chain's gate while it runs, for tests; empty when stopped.
    std::shared_ptr<NoiseGateHysteresis> GetNoiseGate() const { return m_gate; }

private:
    const std::shared_ptr<IMediaCallbackPoster> m_manager;
    const VoiceCaptureMac::UnitProvider m_unit;
    std::unique_ptr<VoiceCaptureMac> m_capture;
    std::shared_ptr<NoiseGateHysteresis> m_gate;
    std::shared_ptr<VoiceSenderMonitor> m_monitor;
};

}  // namespace klmultimedia
