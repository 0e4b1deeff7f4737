#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "media/audio/devices/KLAudioBase.h"
#include "platform/audio/VoiceDevice.h"

namespace klmultimedia
{

// The process-wide voice unit: playback and capture through one duplex
// voice device (platform/audio/VoiceDevice.h) at 16 kHz mono float. Played
// samples come from the playback ring buffer (PushPlaybackSamples); captured
// samples are gathered in a capture ring buffer of three chunks and leave as
// one AudioFrameMonoPCMInt16 of the unit's format per chunk through the
// capture callback, on the device's thread.
//
// Voice capture: GetInstance, SetCaptureCallback, SetFormat, SetChunkSize,
// SetOutputDevice, SetInputDevice, StartInput; StopInput when done. Input and
// output share the unit: stopping either stops both.
//
// Owned by a shared pointer, the unit holds itself while the device's thread
// is in its handlers: a callback there may let go of its last owner, and
// the unit then ends on the device's thread once the handler returned.
class KLAudioUnit : public KLAudioBase, public std::enable_shared_from_this<KLAudioUnit>
{
public:
    // Created on first use; kept only by its users, so a later call after the
    // last one let go makes a new unit.
    static std::shared_ptr<KLAudioUnit> GetInstance();

    explicit KLAudioUnit(std::shared_ptr<klplatform::VoiceDevice> device);
    ~KLAudioUnit() override;

    // Makes the three-chunk capture buffer, then starts as StartOutput does.
    bool StartInput() override;
    // Opens the device on the two identifiers and starts it; true at once
    // when it is running. Device, format and chunk size take effect at the
    // next start from stopped.
    bool StartOutput() override;
    // Stop the device when running (it stays open); always true.
    bool StopInput() override;
    bool StopOutput() override;
    bool IsInputRunning() override;
    bool IsOutputRunning() override;

    // The pipeline pushed samples to play (PushPlaybackSamples): the device
    // plays them now where it can, not with its next block.
    void PlaybackReady();

    // The device the unit plays and captures through (tests step a headless one).
    const std::shared_ptr<klplatform::VoiceDevice>& GetDevice() const { return m_device; }

private:
    bool IsRunning() const;
    void Render(klplatform::VoiceDevice::RenderBlock& block);
    void Input(std::uint32_t frames);

    std::shared_ptr<klplatform::VoiceDevice> m_device;
    std::vector<float> m_renderBuffer;  // grows only, so the device thread rarely allocates
    std::mutex m_startMutex;
};

}  // namespace klmultimedia
