#pragma once

namespace klgui
{

// Links the file-share widgets to the process's contact-list account: its
// login state and whether it is signed in (FileShareAccount), and the
// widgets' request for a sign-in ("BuddyNeedsLoginNotification"), which
// shows the sign-in window and runs the request's callback once the sign-in
// ended, signed in or not. Main thread, at start-up; Release at shutdown.
void InstallFileShareAccountLink();
void ReleaseFileShareAccountLink();

}  // namespace klgui
