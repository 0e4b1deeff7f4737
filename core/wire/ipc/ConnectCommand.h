#pragma once

#include <cstdint>

namespace klhelper
{
// The interface's request for an outgoing session (class 2, type 2) and the
// network side's answer of the same type and class. The wanted session ID
// travels in the link's own session parameter (252).
namespace connectcommand
{
constexpr std::uint8_t kType = 2;
constexpr std::uint8_t kClass = 2;

// The request.
// What the user typed: a partner ID, an address, or a meeting's identifier.
constexpr std::uint8_t kPartner = 1;
// The smart-access record (a contact's access without a password).
constexpr std::uint8_t kSmartAccess = 2;
constexpr std::uint8_t kSmartAccessAccount = 3;
constexpr std::uint8_t kSmartAccessTargetContact = 4;
constexpr std::uint8_t kSmartAccessPasswordHash = 5;
constexpr std::uint8_t kSmartAccessSession = 6;
constexpr std::uint8_t kSmartAccessText = 7;
// The router to start from; in the answer, the router the master chose.
constexpr std::uint8_t kRouter = 10;
// The router to ask the master for (may be empty).
constexpr std::uint8_t kRouterHint = 11;
// The connection mode: 1 remote control, 5 file transfer, 6 VPN, 9 meeting.
constexpr std::uint8_t kMode = 13;
// The user's own name, shown to the partner.
constexpr std::uint8_t kConnectText = 14;
// A meeting's flags; bit 0: a meeting password was typed.
constexpr std::uint8_t kMeetingFlags = 16;
constexpr std::uint8_t kMeetingAccount = 17;
constexpr std::uint8_t kMeetingRequestData = 18;
constexpr std::uint8_t kMeetingPassword = 19;
// The user's own meeting access control, and the interaction defaults.
constexpr std::uint8_t kMeetingAccessRights = 20;
constexpr std::uint8_t kMeetingInteractionDefaults = 21;
constexpr std::uint8_t kMeetingParticipantName = 22;
constexpr std::uint8_t kMeetingFlag = 23;
// Non-zero: the route serves an action.
constexpr std::uint8_t kAction = 24;
// Carried into the session information unchanged.
constexpr std::uint8_t kConnectValue = 25;
constexpr std::uint8_t kSessionSecret = 26;
constexpr std::uint8_t kMeetingCapabilities = 29;
// Instant support: the support session's identifier, and its flags, whose
// presence makes the connect one of instant support (modes 1, 5 and 6).
constexpr std::uint8_t kSupportSession = 30;
constexpr std::uint8_t kInstantSupportFlags = 31;
// Set: an account is signed in on this side and reports its sessions.
constexpr std::uint8_t kAccountSignedIn = 40;
constexpr std::uint8_t kMeetingValue = 41;
// A meeting's account command, serialised.
constexpr std::uint8_t kMeetingAccountCommand = 42;

// The answer.
// "Success", or why not.
constexpr std::uint8_t kResult = 8;
// One byte: the channel flag of the route.
constexpr std::uint8_t kChannelFlag = 9;
// A meeting's identifier, the fresh one of a new meeting.
constexpr std::uint8_t kMeetingIdentifier = 15;
// The connection number (also kAction's number in the request).
constexpr std::uint8_t kConnection = kAction;
// The two values the master returns for the partner.
constexpr std::uint8_t kPartnerValue1 = 27;
constexpr std::uint8_t kPartnerValue2 = 28;
// Instant support: the session code; otherwise the waiting room's text.
constexpr std::uint8_t kWaitingRoomText = 32;
// The route's data, as two 32-bit words.
constexpr std::uint8_t kRouteWord1 = 33;
constexpr std::uint8_t kRouteWord2 = 34;
constexpr std::uint8_t kRouteConnection = 35;
constexpr std::uint8_t kPartnerClient = 36;
constexpr std::uint8_t kRouteText = 38;
}  // namespace connectcommand
}  // namespace klhelper
