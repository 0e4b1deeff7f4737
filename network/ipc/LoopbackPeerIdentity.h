#pragma once

#include <cstdint>

namespace klnetwork
{

// The user ID that owns the peer's end of a loopback TCP connection, as the
// kernel's socket diagnostics report it: the socket bound to
// 127.0.0.1:`peerPort` and connected to 127.0.0.1:`localPort`. -1 when the
// kernel does not answer or knows no such socket. A peer can claim any OS
// session in its Control_InitIPC; this answer is what it cannot forge.
// Any thread; one netlink round trip per call.
int LoopbackPeerUser(std::uint16_t localPort, std::uint16_t peerPort);

}  // namespace klnetwork
