#pragma once

#include <cstdint>

namespace klasiolib
{

// Socket options of every stream connection of a session (connected and
// accepted), for commands that a person waits for: a key and the screen
// change it causes are a few segments each, and on a lossy line a lost one
// of them must not wait for the kernel's default timers.
// - TCP_NODELAY: a command leaves whole at once (Nagle's algorithm against
//   the peer's delayed acknowledgement costs up to 40 ms a command).
// - TCP_THIN_LINEAR_TIMEOUTS: while few segments are in flight (a thin
//   stream) a retransmission timer that fires again is not doubled.
// - TCP_RTO_MIN_US (Linux 6.15 and later): the retransmission timer's floor
//   is kMinRetransmissionTimeoutUs instead of 200 ms; the timer stays the
//   round trip plus its variation, so only short round trips gain, and a
//   spurious timeout is undone by the kernel's F-RTO. The tail-loss probe
//   of a single segment in flight waits for the same floor.
// A kernel that refuses an option leaves its default (logged at the verbose
// level; TCP_NODELAY at the warning level).
//
// Any thread that owns the socket; `socket` is its descriptor. Without
// `noDelay` (the accept server's DisableNagle setting off) TCP_NODELAY is
// left as it is.
void ApplyInteractiveTcpOptions(int socket, std::uint64_t connectionID, bool noDelay = true);

constexpr std::uint32_t kMinRetransmissionTimeoutUs = 10000;

}  // namespace klasiolib
