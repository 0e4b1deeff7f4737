#pragma once

#include "gui/widgets/sessionlist/entries/SessionListServices.h"

namespace klgui
{

// The contact list's part of what the participant-list entries need:
// whether the tree exists and is signed in, whether an account is a
// contact, the group new contacts go to and the add-contact request.
// Leaves the other entries as they are. Any thread.
void FillContactSessionListServices(SessionListServices& services);

}  // namespace klgui
