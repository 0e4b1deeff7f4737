#pragma once

#include <memory>

namespace klgui
{

class ClientWindowMediator;
class ConnectionInfoController;
class GuiTimerSource;
class SessionCommentViewController;
class WaitingRoomController;

// The windows around the remote-control window of an outgoing session: the
// waiting room shown while the connection is set up, the connection
// information opened from the Extras menu and the comment popover of the
// toolbar. Installing them answers the window mediator's three hooks; each
// mediator's windows are kept here, keyed weakly by the mediator, and go
// when the session's windows close or the tab lets the mediator go.
//
// `timers` drives the connection information's refresh (the main loop's
// when empty). Main thread; the waiting room may be switched from any
// thread, as the mediator's display mode is.
void InstallClientWindowCompanions(std::shared_ptr<GuiTimerSource> timers = nullptr);
// Removes the hooks and closes every companion window still open.
void RemoveClientWindowCompanions();

// What is kept for the mediator now (empty when nothing is).
std::shared_ptr<WaitingRoomController> CompanionWaitingRoom(
    const std::shared_ptr<ClientWindowMediator>& mediator);
std::shared_ptr<ConnectionInfoController> CompanionConnectionInfo(
    const std::shared_ptr<ClientWindowMediator>& mediator);
std::shared_ptr<SessionCommentViewController> CompanionSessionComment(
    const std::shared_ptr<ClientWindowMediator>& mediator);

}  // namespace klgui
