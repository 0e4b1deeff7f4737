#pragma once

#include "gui/widgets/audioconference/AudioConferenceServices.h"

namespace klgui
{

// What the audio-conference widget needs of the program: the incoming
// sessions (commands to all of them, their connection parameters) and the
// incoming side's voice. Leaves the other entries as they are. Any thread.
void FillAudioConferenceServices(AudioConferenceServices& services);

}  // namespace klgui
