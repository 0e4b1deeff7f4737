#pragma once

#include <cstdint>

namespace klhelper
{
// The network side's notice to the interface and the desktop process that an
// incoming session starts (class session manager, type 1). The interface's
// passive login reads it as its start.
namespace sessionstart
{
constexpr std::uint8_t kType = 1;
constexpr std::uint8_t kClass = 2;

// The partner's ID.
constexpr std::uint8_t kPartner = 1;
// The partner access record: its first word (the login's authentication
// mode), its second and third words, its UTF-8 text (sent as a wide text),
// its last word and its wide text.
constexpr std::uint8_t kAccessMode = 2;
constexpr std::uint8_t kAccessSecondWord = 3;
constexpr std::uint8_t kAccessThirdWord = 4;
constexpr std::uint8_t kAccessText = 5;
constexpr std::uint8_t kAccessLastWord = 6;
constexpr std::uint8_t kAccessWideText = 7;
// The byte block the route brought (the login's control key); only on a
// routed session.
constexpr std::uint8_t kRouteBlock = 8;
// A meeting's number and password.
constexpr std::uint8_t kMeetingNumber = 9;
constexpr std::uint8_t kMeetingPassword = 10;
// The partner's third code, and a partner value the login hands on.
constexpr std::uint8_t kPartnerCode = 11;
constexpr std::uint8_t kPartnerValue = 12;
// Set: the connection guard refused the incoming remote control (the OS
// session hosts a meeting); the session goes on.
constexpr std::uint8_t kRemoteControlRefused = 13;
// Set: the interface, not the desktop process, runs the login.
constexpr std::uint8_t kLoginInInterface = 14;
constexpr std::uint8_t kOneTimePassword = 15;
// A value the login reports to the partner in its information.
constexpr std::uint8_t kLoginInfoValue = 16;
// Set: the session is a video chat.
constexpr std::uint8_t kVideoChat = 17;
// Instant support: the support session's number, its flags (non-zero: the
// login runs the password exchange with the verifier and the salt).
constexpr std::uint8_t kSupportSession = 18;
constexpr std::uint8_t kInstantSupportFlags = 19;
constexpr std::uint8_t kPasswordVerifier = 20;
constexpr std::uint8_t kPasswordSalt = 21;
// The optional value of the session (the warning kinds the login shows).
constexpr std::uint8_t kWarningKinds = 22;
// The partner's IPv4 address; LAN sessions only.
constexpr std::uint8_t kPartnerAddress = 23;
// The connection number of the route.
constexpr std::uint8_t kConnectionNumber = 24;
constexpr std::uint8_t kNearbySecret = 25;
}  // namespace sessionstart

// The description of a session that moved to another OS session, to the
// desktop process there (class session manager, type 3). It has the form of
// the interface's change-mode command of the same type and class.
namespace sessiondescription
{
constexpr std::uint8_t kType = 3;
constexpr std::uint8_t kClass = 2;

// The partner's ID.
constexpr std::uint8_t kPartner = 1;
constexpr std::uint8_t kMode = 2;
// The partner's three codes.
constexpr std::uint8_t kPartnerCodeFirst = 6;
constexpr std::uint8_t kPartnerCodeSecond = 7;
constexpr std::uint8_t kPartnerCodeThird = 18;
// Set: a LAN session (one byte).
constexpr std::uint8_t kLan = 8;
// The maximum session duration in seconds, 0 unlimited.
constexpr std::uint8_t kMaxDuration = 9;
constexpr std::uint8_t kSessionGuid = 11;
constexpr std::uint8_t kRouteText = 12;
// The flag byte of the change-mode command.
constexpr std::uint8_t kFlagByte = 13;
// Set: this side takes part in a meeting (one byte).
constexpr std::uint8_t kMeetingParticipant = 14;
constexpr std::uint8_t kMeetingIdentifier = 16;
constexpr std::uint8_t kMeetingPassword = 17;
// The first partner value the route answer set (32 over the LAN).
constexpr std::uint8_t kPartnerValue = 19;
// Set: the session's mode changed.
constexpr std::uint8_t kModeChanged = 21;
constexpr std::uint8_t kMeetingOptions = 22;
}  // namespace sessiondescription
}  // namespace klhelper
