#pragma once

#include <string>

namespace klplatform
{

class PulseAudioHardware;

// Which audio devices the process uses, decided once at the first use of
// audio: the sound server's, connected to the user's server (PULSE_SERVER or
// the user's runtime folder; never started), or the stand-in devices, when
// they were chosen (ChooseAudioDevices: the user setting, or a test that
// needs a known signal) or when no server answers. The stand-ins in use are
// said once in the window log. Any thread.
enum class AudioDeviceChoice
{
    SoundServer,
    StandIns,
};

// Before the first use of audio; once it was decided, a call changes
// nothing (the devices in use stay for the life of the process). Without a
// call, the sound server.
void ChooseAudioDevices(AudioDeviceChoice choice);

// The sound server of the process; null while the stand-ins are in use.
PulseAudioHardware* ProcessSoundServer();

// Why the stand-in devices are in use, as the window says it; empty while the
// sound server's are.
std::string StandInAudioReason();

}  // namespace klplatform
