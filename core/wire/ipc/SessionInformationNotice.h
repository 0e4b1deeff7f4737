#pragma once

#include <cstdint>

namespace klhelper
{
// The session information that the service or the desktop process sends the
// interface about an incoming session (class session manager, type 5),
// keyed by the link's session ID; the interface's incoming-session manager
// creates the session from the first one and refreshes the partner from
// each later one. Every field is optional. The values are the wire format
// and must not change.
namespace sessioninformation
{
constexpr std::uint8_t kType = 5;
constexpr std::uint8_t kClass = 2;

// The partner's numeric ID (u32) and its name (a text).
constexpr std::uint8_t kPartnerId = 1;
constexpr std::uint8_t kPartnerName = 2;
// The connection mode (u32): 1 remote control, 5 file transfer, 6 VPN,
// 9 meeting, 10 remote support.
constexpr std::uint8_t kConnectionMode = 3;
// The partner's participant identifier (8 bytes); ignored in a meeting.
constexpr std::uint8_t kPartnerParticipant = 4;
// The partner's three codes (u32 each).
constexpr std::uint8_t kPartnerCodeFirst = 5;
constexpr std::uint8_t kPartnerCodeSecond = 6;
constexpr std::uint8_t kPartnerCodeThird = 16;
// Bool: the partner came over the LAN (it then has no ID).
constexpr std::uint8_t kLan = 7;
// Values and a flag the interface keeps unchanged in the connect parameters.
constexpr std::uint8_t kKeptValue8 = 8;
constexpr std::uint8_t kKeptValue12 = 12;
constexpr std::uint8_t kKeptValue18 = 18;
constexpr std::uint8_t kKeptFlag10 = 10;
// Bool: the session ignores the partner's commands.
constexpr std::uint8_t kIgnoreCommands = 9;
// The meeting's identifier and password (texts).
constexpr std::uint8_t kMeetingIdentifier = 13;
constexpr std::uint8_t kMeetingPassword = 15;
// Bool: a participant-synchronised session.
constexpr std::uint8_t kParticipantSynchronisation = 14;
// The partner's capability bits (u32; 0x20: the partner takes this
// computer's sound), the value the partner's login sent as its field 12.
constexpr std::uint8_t kPartnerCapabilities = 17;
// The support session's identifier (a text) and the instant-support flags
// (u32, 0 for an ordinary session).
constexpr std::uint8_t kSupportSession = 19;
constexpr std::uint8_t kInstantSupportFlags = 20;
}  // namespace sessioninformation

// The conference information of an incoming session (class session manager,
// type 21), keyed by the link's session ID; the interface keeps it until the
// session's next session information.
namespace conferenceinformation
{
constexpr std::uint8_t kType = 21;
constexpr std::uint8_t kClass = 2;
}  // namespace conferenceinformation
}  // namespace klhelper
