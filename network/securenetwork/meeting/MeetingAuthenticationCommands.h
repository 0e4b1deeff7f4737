#pragma once

#include <cstdint>

namespace klnetwork
{
// The meeting login's commands between a participant's session and the
// meeting's router or host: command class 8, each carried serialised in a
// transport packet of type 59.
namespace meetingauth
{
constexpr std::uint8_t kClass = 8;

// The host is asked to admit a participant.
namespace request
{
constexpr std::uint8_t kType = 1;
// 2: the host's interface decides; 3: the participant is admitted.
constexpr std::uint8_t kParamState = 100;
// The participant identifier, signed 64-bit.
constexpr std::uint8_t kParamParticipant = 101;
constexpr std::uint8_t kParamMachineId = 102;
// Bit 16: the participant opens key containers of version 3.
constexpr std::uint8_t kParamCapabilities = 105;
}  // namespace request

// The host's answer, which the participant receives.
namespace result
{
constexpr std::uint8_t kType = 2;
// 3 admitted, 6 admitted without a key container, 7 the organizer is in
// the meeting already; anything else refuses.
constexpr std::uint8_t kParamResult = 100;
constexpr std::uint8_t kParamParticipant = 101;
// The machine whose keys sealed the container.
constexpr std::uint8_t kParamSealingMachineId = 102;
constexpr std::uint8_t kParamKeyContainer = 103;
// Only between the host's interface and its filter: the key and IV of a
// version-2 container; taken out before the result leaves.
constexpr std::uint8_t kParamInterfaceKey = 106;
// Set when the host's own pseudo router is not active.
constexpr std::uint8_t kParamHostRouterInactive = 107;
// The connection mode, for a participant session that has none yet.
constexpr std::uint8_t kParamConnectionMode = 108;
// Seconds; 0: no limit.
constexpr std::uint8_t kParamTimeLimit = 109;
constexpr std::uint8_t kParamAccessFlags = 111;
}  // namespace result

// The meeting's data, kept in the session.
namespace meetinginfo
{
constexpr std::uint8_t kType = 3;
constexpr std::uint8_t kParamData = 100;
// Chooses which of two statuses each meeting info reports.
constexpr std::uint8_t kParamFlag = 101;
}  // namespace meetinginfo

// The router's password challenge.
namespace challenge
{
constexpr std::uint8_t kType = 4;
constexpr std::uint8_t kParamChallenge = 100;
}  // namespace challenge

// The participant's answer to the challenge.
namespace proof
{
constexpr std::uint8_t kType = 5;
constexpr std::uint8_t kParamProof = 100;
// Session values, each only when not 0.
constexpr std::uint8_t kParamAccount = 101;
constexpr std::uint8_t kParamPartnerValue = 102;
constexpr std::uint8_t kParamVersion = 103;
constexpr std::uint32_t kVersion = 25;
constexpr std::uint8_t kParamParticipant = 104;
constexpr std::uint8_t kParamDisplayName = 105;
// The value and the bytes the meeting session was created with.
constexpr std::uint8_t kParamMeetingValue = 106;
constexpr std::uint8_t kParamMeetingBytes = 107;
}  // namespace proof

// The telephone conference of the meeting.
namespace conferenceinfo
{
constexpr std::uint8_t kType = 7;
// The call type's index.
constexpr std::uint8_t kParamCallTypeIndex = 100;
constexpr std::uint8_t kParamPhoneNumbers = 101;
constexpr std::uint8_t kParamSessionNumber = 102;
constexpr std::uint8_t kParamText = 103;
// A serialised command (class 16, type 2) whose parameter 1 is the call
// type the interface shows.
constexpr std::uint8_t kParamInner = 105;
constexpr std::uint8_t kInnerType = 2;
constexpr std::uint8_t kInnerClass = 16;
constexpr std::uint8_t kInnerParamCallType = 1;
}  // namespace conferenceinfo
// A meeting setting of the organizer's changed (to the router): setting 5,
// whether the router serves the meeting.
namespace meetingsetting
{
constexpr std::uint8_t kType = 12;
// One byte, the setting's new value.
constexpr std::uint8_t kParamValue = 100;
}  // namespace meetingsetting
}  // namespace meetingauth
}  // namespace klnetwork
