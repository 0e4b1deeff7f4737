#pragma once

#include <cstdint>
#include <memory>

#include "network/ipc/IpcServerNeighbours.h"

namespace klnetwork
{

// The registered session of an ID as the IPC server reaches it (null when
// the ID is unknown or its record is gone): its OS session and its link to
// the interface, which takes the commands for it.
std::shared_ptr<IIpcNetworkSession> FindRegisteredSession(std::uint32_t sessionID);
// Closes every live session of the OS session with the reason.
void CloseSessionsOfOSSession(int osSession, int reason);
// The console moved to another OS session: every shared remote-control
// session of another OS session moves there; with `closeOthers` every other
// session of another OS session closes with reason 8. True when a session
// was moved.
bool SwitchDesktopSession(int targetOSSession, bool closeOthers);

}  // namespace klnetwork
