#pragma once

#include <cstdint>

namespace klhelper
{
// The network side's notice to the interface and the desktop process that a
// session ended (class session manager, type 4).
namespace sessionend
{
constexpr std::uint8_t kType = 4;
// Set: the session goes on under a new session ID.
constexpr std::uint8_t kParamHandover = 1;
// Set: this side ended the session; clear: the partner did, or the link broke.
constexpr std::uint8_t kParamClosedHere = 3;
// From a login that is ended from outside: one byte set, and u32 1.
constexpr std::uint8_t kParamLoginEnded = 2;
constexpr std::uint8_t kParamLoginEndValue = 6;
constexpr std::uint8_t kParamLan = 5;
// The end reason of the session's first carrier.
constexpr std::uint8_t kParamReason = 7;

// The end reasons the interface tells apart.
constexpr std::uint32_t kReasonTimeout = 6;
// Nothing on that machine could take the session: no desktop process could
// be started, or the user's session closed the product's sessions.
constexpr std::uint32_t kReasonNotTaken = 7;
// A process of the OS session that served the session went away without
// being told to (its link to the network side ended).
constexpr std::uint32_t kReasonProcessGone = 12;
constexpr std::uint32_t kReasonKicked = 23;
constexpr std::uint32_t kReasonLockedMeeting = 27;
}  // namespace sessionend
}  // namespace klhelper
