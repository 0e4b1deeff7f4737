#pragma once

namespace klplatform
{

class PulseAudioHardware;

// Which audio devices the process uses, decided once at the first use of
// audio: the sound server's, connected to the user's server (PULSE_SERVER or
// the user's runtime folder; never started), or the stand-in devices, when
// KL_AUDIO_DEVICES is "standin" (tests that need a known signal) or when no
// server answers. The stand-ins in use are said once in the window log.
// Any thread.
//
// The sound server of the process; null while the stand-ins are in use.
PulseAudioHardware* ProcessSoundServer();

}  // namespace klplatform
