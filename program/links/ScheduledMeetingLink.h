#pragma once

namespace klgui
{

// Links the scheduled meetings to the program: the signed-in account of the
// contact list, whose keys read the meetings' passwords, and one
// process-wide conference-call data helper, made with the first meeting and
// asked for its data while signed in to the master. Main thread, at
// start-up; Release at shutdown.
void InstallScheduledMeetingLink();
void ReleaseScheduledMeetingLink();

}  // namespace klgui
