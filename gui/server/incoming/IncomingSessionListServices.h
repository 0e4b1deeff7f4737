#pragma once

#include "gui/widgets/sessionlist/entries/SessionListServices.h"

namespace klgui
{

// The incoming side's part of what the participant-list entries need: its
// sessions by ID, whether one runs a file transfer, the actions on an
// incoming session object (its remote-control rules and partner input, its
// confirmation requests) and the session that holds a participant. Leaves
// the other entries as they are. Any thread.
void FillIncomingSessionListServices(SessionListServices& services);

}  // namespace klgui
