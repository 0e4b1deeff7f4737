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

}  // namespace klnetwork
