#pragma once

#include <functional>
#include <memory>

namespace klgui
{

class CServerClientBaseGUI;
struct InvitationServices;

// The process's invitations of contacts into sessions: the contact list's
// receiver hands them their requests and answers; the running meeting they
// invite into is the incoming side's meeting session, a video chat the
// outgoing side's meeting session, whose video widget answers whether a
// chat runs, drops the pending tile of a partner who refused and invites a
// partner back. The video chat's contact chooser comes with them. Main thread, at
// start-up; Release at shutdown (pending requests stop waiting).
void InstallInvitations();
void ReleaseInvitations();

// The video chat's part of the services: whether a chat runs, the pending
// tile of a partner who refused, the counter-invitation, the chat's meeting
// (and any other meeting from `heldMeeting`), all through the video widget
// of the meeting session that `outgoingMeeting` answers.
void FillVideoChatInvitations(
    InvitationServices& services,
    std::function<std::shared_ptr<CServerClientBaseGUI>()> outgoingMeeting,
    std::function<std::shared_ptr<CServerClientBaseGUI>()> heldMeeting);

}  // namespace klgui
