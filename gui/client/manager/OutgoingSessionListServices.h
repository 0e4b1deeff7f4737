#pragma once

#include "gui/widgets/sessionlist/entries/SessionListServices.h"

namespace klgui
{

// The outgoing side's part of what the participant-list entries need: its
// sessions by ID, whether one is busy with file data, closing a session's
// file-transfer window, and the connection-information window of a
// session. Leaves the other entries as they are. Any thread.
void FillOutgoingSessionListServices(SessionListServices& services);

}  // namespace klgui
