#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "media/audio/capture/VoiceCaptureMac.h"
#include "media/audio/devices/AudioDeviceIdentifier.h"

namespace klshared
{
class CEventHub;
}

namespace klmultimedia
{

class IMediaCallbackPoster;

// What the voice sender takes from the process around it. Every empty
// member stands for the process's own (the defaults say which), so the
// product passes an empty environment and tests replace what they watch.
struct VoiceSenderEnvironment
{
    // Session IDs, or no value when the sessions cannot be listed.
    using SessionLister = std::function<std::optional<std::vector<std::uint32_t>>()>;
    // A session's connection mode, or no value when the session (or the
    // directory) is not known.
    using ConnectionModeLookup = std::function<std::optional<std::uint32_t>(std::uint32_t)>;
    using GainTargetSink = std::function<void(std::int32_t level)>;
    // The input device, then the output device, the sender starts on.
    using CurrentDevices = std::function<std::pair<AudioDeviceIdentifier, AudioDeviceIdentifier>()>;

    // Default: the process-wide hub (registrations and event 1062).
    std::shared_ptr<klshared::CEventHub> hub;
    // Default: the process's voice unit.
    VoiceCaptureMac::UnitProvider unit;
    // Where the level monitor posts its two indicators. Default: the media
    // manager.
    std::shared_ptr<IMediaCallbackPoster> levelPoster;
    // Gets every gain-target level of the preprocessor, on the thread that
    // reports it. Default: delivered at once through the media manager as
    // event 263.
    GainTargetSink gainTarget;
    // Default: through the voice session directory.
    ConnectionModeLookup connectionMode;
    // Default: none (the interface's session manager installs one when it
    // creates the sender), so enabling sessions finds none.
    SessionLister sessions;
    // Asked on the sender's strand when it starts. Default: the default
    // devices of both directions (the audio driver's choice arrives through
    // SetAudioDevices).
    CurrentDevices currentDevices;
};

}  // namespace klmultimedia
