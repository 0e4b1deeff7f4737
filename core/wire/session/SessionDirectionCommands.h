#pragma once

#include <cstdint>

namespace klhelper
{
// The commands of a change of a session's direction and of a presenter
// handover in a meeting: the session commands between the partners (class
// 4), the interface's change-mode and direction requests to the network side
// and the network side's direction-change notice to the local processes
// (class 2). One home for the numbers: the network side's direction control,
// the interface and their tests use these names. The values are the wire
// format and must not change.
namespace sessiondirection
{

// Session command 9, class 4: a request or answer of a direction change.
namespace request
{
constexpr std::uint8_t kType = 9;
// u32: 1 asks, non-zero accepts; 0 refuses.
constexpr std::uint8_t kParamAccept = 0;
// One byte, non-zero: the direction change hands this side remote control.
constexpr std::uint8_t kParamRemoteControl = 1;
// u32, 1 in the refusal that the network side answers itself.
constexpr std::uint8_t kParamRefusedLocally = 2;
// One byte, non-zero: accepts, as in a presenter handover.
constexpr std::uint8_t kParamConfirmed = 102;
}  // namespace request

// Session command 13, class 4: sent or received, it starts the switch.
constexpr std::uint8_t kSwitchType = 13;

// Session command 22, class 4, to the interface: this side may not present.
namespace presenterrefused
{
constexpr std::uint8_t kType = 22;
// u32, always kReasonPresenterRefused.
constexpr std::uint8_t kParamReason = 1;
constexpr std::uint32_t kReasonPresenterRefused = 7;
// One byte, 0: not granted.
constexpr std::uint8_t kParamGranted = 2;
// u32, 1: refused.
constexpr std::uint8_t kParamRefused = 4;
}  // namespace presenterrefused

// Session command 19, class 4, in a meeting: the organiser takes a
// participant's remote control away or gives it back.
namespace remotecontrol
{
constexpr std::uint8_t kType = 19;
// One byte: 1 the participant loses remote control.
constexpr std::uint8_t kParamWithdrawn = 0;
}  // namespace remotecontrol

// The interface's change-mode request to the network side (class 2, type 3).
namespace changemode
{
constexpr std::uint8_t kType = 3;
// Set by the network side before it passes the command on: the partner's
// numeric ID.
constexpr std::uint8_t kParamPartner = 1;
constexpr std::uint8_t kParamMode = 2;
// One byte, kept as the session's flag.
constexpr std::uint8_t kParamModeFlag = 13;
// One byte, non-zero: the session takes part in a meeting.
constexpr std::uint8_t kParamMeetingParticipant = 14;
constexpr std::uint8_t kParamDisplayName = 15;
// u32, in remote support: kSupportKindServed when this side is served.
constexpr std::uint8_t kParamSupportKind = 20;
constexpr std::uint32_t kSupportKindServed = 5;
// One byte: the full-feature flag, read only in the editions that have it.
constexpr std::uint8_t kParamFullFeature = 21;
}  // namespace changemode

// The direction command on the link (class 2, type 9): from a local process
// a request (kParamKind kKindPresent) or the end of a change (kKindEnded);
// from the network side the agreed change (kKindChanged).
namespace change
{
constexpr std::uint8_t kType = 9;
constexpr std::uint8_t kClass = 2;
constexpr std::uint8_t kParamKind = 2;
constexpr std::uint32_t kKindChanged = 2;
constexpr std::uint32_t kKindEnded = 3;
// This side wants to present in a meeting.
constexpr std::uint32_t kKindPresent = 4;
constexpr std::uint8_t kParamPartner = 3;
constexpr std::uint8_t kParamMode = 4;
// The session's target process type after the change (2 or 4).
constexpr std::uint8_t kParamConnectedProcess = 5;
// One byte, 1 when the partner's acceptance completed the exchange.
constexpr std::uint8_t kParamAcceptedByPartner = 7;
// One byte, the flag of the last change-mode request.
constexpr std::uint8_t kParamModeFlag = 14;
// One byte, the partner can take meeting commands.
constexpr std::uint8_t kParamPartnerCanMeetingCommands = 15;
// The session's identifier as text.
constexpr std::uint8_t kParamSessionIdentifier = 17;
}  // namespace change

}  // namespace sessiondirection
}  // namespace klhelper
