#pragma once

#include <array>
#include <cstdint>

#include "network/master/CMasterConnectorAsio.h"

namespace klnetwork
{

// The 28 route bytes of a session (its route data and the route value that
// CMD_SESSIONMODE carries) as the master's answers give them. The master
// sends them as numbered fields; they are laid out here once, for every
// creator, as little-endian words:
//   bytes 0-3   the maximum session duration in seconds (route field 2)
//   bytes 4-7   the second value (route field 3; meeting field 8)
//   bytes 8-11  route field 11 (meeting field 9)
//   bytes 12-15 the connection number (field 4 of every route answer)
//   byte 16     route field 6 (meeting field 7)
//   bytes 24-27 the route value (meeting field 12; 0 in the other answers)
// The other bytes stay 0.
using RouteBytes = std::array<std::uint8_t, 28>;

RouteBytes RouteBytesOf(const CMasterConnectorAsio::RouteAnswer& answer);
RouteBytes RouteBytesOf(const CMasterConnectorAsio::ConnectToMeetingResponse& answer);

// What else the route answers carry, by name:
//   flag byte       route field 9 (meeting field 3)
//   stream settings route field 12 (meeting field 11)
//   partner ID      route field 10
//   partner values  route fields 13 and 14 (meeting: field 10 as the one value)
//   partner text    route field 7 (route requests only)
//   meeting salt    meeting field 6; router-mediated flag: meeting field 13

}  // namespace klnetwork
