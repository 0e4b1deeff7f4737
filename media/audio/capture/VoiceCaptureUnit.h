#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "media/audio/devices/AudioDeviceIdentifier.h"
#include "media/voip/AudioFormat.h"

namespace klmultimedia
{

class AudioFrameMonoPCMInt16;
class KLAudioUnit;

// What voice capture uses of the process-wide voice unit (KLAudioUnit), so
// that tests can hand it a unit of their own. Threads as the voice unit's: the setters and
// the start before frames flow, the callback on the device's thread.
class IVoiceCaptureUnit
{
public:
    using FrameCallback = std::function<void(const std::shared_ptr<AudioFrameMonoPCMInt16>&)>;

    virtual ~IVoiceCaptureUnit() = default;
    // One frame per capture chunk; a new callback replaces the old one.
    virtual void SetCaptureCallback(FrameCallback callback) = 0;
    virtual void SetFormat(const AudioDeviceFormat& format) = 0;
    // 16-bit mono: the unit's frames hold bytes / 2 samples.
    virtual void SetChunkSize(std::int32_t bytes) = 0;
    virtual void SetOutputDevice(const AudioDeviceIdentifier& device) = 0;
    virtual void SetInputDevice(const AudioDeviceIdentifier& device) = 0;
    // True when the unit runs on the devices.
    virtual bool StartInput() = 0;
    // Stops capture and playback: they share the unit.
    virtual bool StopInput() = 0;
};

// `unit` behind that interface (kept alive by it).
std::shared_ptr<IVoiceCaptureUnit> MakeVoiceCaptureUnit(std::shared_ptr<KLAudioUnit> unit);
// The process-wide voice unit (KLAudioUnit::GetInstance) behind it: what
// the voice sender gives its capture source.
std::shared_ptr<IVoiceCaptureUnit> GetProcessVoiceCaptureUnit();

}  // namespace klmultimedia
