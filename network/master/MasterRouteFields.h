#pragma once

#include <cstdint>

namespace klnetwork
{
// The numbered fields of the master's answers to a route request and to a
// meeting's connect, after the answer's text. The master does not say what
// they mean; each is named by what this side does with it: most become
// words of the route's data (RouteAnswerData.h, by their offset there) or
// values of the new session's set-up.
namespace masterroute
{
// The answer to a route request (a classic session's or an instant
// support's).
namespace route
{
constexpr std::uint32_t kFieldRouteWordAt0 = 2;
constexpr std::uint32_t kFieldRouteWordAt4 = 3;
constexpr std::uint32_t kFieldRouteWordAt12 = 4;
// Non-zero: the answer's data part is the route's binary.
constexpr std::uint32_t kFieldBinaryPresent = 5;
// The route data's byte at 16, sent in ten-thousandths.
constexpr std::uint32_t kFieldRouteByteAt16 = 6;
constexpr std::uint32_t kRouteByteDivisor = 10000;
// The route's text, kept in the session's set-up.
constexpr std::uint32_t kFieldRouteText = 7;
// "1" or not; kept in the answer, read by nothing here.
constexpr std::uint32_t kFieldFlag = 8;
// The session set-up's flag byte.
constexpr std::uint32_t kFieldFlagByte = 9;
// The partner's machine ID.
constexpr std::uint32_t kFieldPartner = 10;
constexpr std::uint32_t kFieldRouteWordAt8 = 11;
// The session's stream settings.
constexpr std::uint32_t kFieldStreamSettings = 12;
// The two values the session's set-up keeps for its partner.
constexpr std::uint32_t kFieldPartnerValue1 = 13;
constexpr std::uint32_t kFieldPartnerValue2 = 14;
}  // namespace route

// The answer to a meeting's connect.
namespace meeting
{
constexpr std::uint32_t kFieldRouteWordAt0 = 2;
// The session set-up's flag byte.
constexpr std::uint32_t kFieldFlagByte = 3;
constexpr std::uint32_t kFieldRouteWordAt12 = 4;
constexpr std::uint32_t kFieldMeeting = 5;
// The salt of the meeting's password.
constexpr std::uint32_t kFieldPasswordSalt = 6;
constexpr std::uint32_t kFieldRouteByteAt16 = 7;
constexpr std::uint32_t kFieldRouteWordAt4 = 8;
constexpr std::uint32_t kFieldRouteWordAt8 = 9;
// The value the password proof carries for the meeting's partner.
constexpr std::uint32_t kFieldPartnerValue = 10;
// The session's stream settings.
constexpr std::uint32_t kFieldStreamSettings = 11;
constexpr std::uint32_t kFieldRouteWordAt24 = 12;
// "1": the router mediates the meeting.
constexpr std::uint32_t kFieldRouterMediated = 13;
}  // namespace meeting
}  // namespace masterroute
}  // namespace klnetwork
