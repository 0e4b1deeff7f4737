#pragma once

namespace klgui
{

// Links the remote-control window's comment item to the signed-in account:
// the session comment is offered while the contact list is signed in to an
// account that logs its sessions to the web console, and every open
// window looks again when the sign-in state or the account's properties
// change. Main thread, once the user defaults answer from the settings;
// Release at shutdown.
void InstallSessionCommentLink();
void ReleaseSessionCommentLink();

// Whether the signed-in account takes session comments now.
bool IsSessionCommentAvailable();

}  // namespace klgui
