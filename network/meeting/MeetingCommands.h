#pragma once

#include <cstdint>

namespace klnetwork
{
// The meeting commands between a participant and the meeting's router, a
// real router server or the local meeting control (command class 6), each
// carried serialised in a transport packet of type 57; and the congestion
// signal beside them (class 9, in packets of type 62). One home for the
// numbers: the stream manager, the participant managers, the meeting control
// and their tests use these names. The values are the wire format and must
// not change.
namespace meetingcommand
{
constexpr std::uint8_t kClass = 6;

enum Type : std::uint8_t
{
    kRegisterStream = 1,
    kCloseStream = 2,
    kSubscribeStream = 3,
    kAddParticipant = 4,
    kRemoveParticipant = 5,
    kPresenterHandover = 6,
    kCommitControl = 7,
    kChangeRole = 8,
    kEndSession = 9,
    kStreamReset = 10,
    kManagerUpdate = 11,
    kSynchronizationComplete = 13,
    kResetRequest = 14,
    kRemovePartner = 19,
    kLimitedStreams = 20
};

// Parameters that every type may carry.
// The participant that sent the command, or, from the router, whom it
// concerns (8 bytes).
constexpr std::uint8_t kParamSource = 1;
// A private stream's receiver, a subscriber or an addressee (8 bytes).
constexpr std::uint8_t kParamTarget = 2;
// The stream ID the router assigned (u32).
constexpr std::uint8_t kParamStreamId = 3;
// The error code (u32), 0 success: every command from the router carries
// it, a request sets it to 0.
constexpr std::uint8_t kParamResult = 4;
// One byte, 1 in the commands a pseudo router replays from its
// configuration.
constexpr std::uint8_t kParamReplayed = 5;
// One byte, 1 on the commands a meeting control sends; taken off every
// received command before it is handled.
constexpr std::uint8_t kParamFromControl = 6;

// Type 1, the registration of a stream and the router's answer.
namespace registerstream
{
constexpr std::uint8_t kParamStreamType = 100;
// One byte: 64 low, 128 normal, 192 high.
constexpr std::uint8_t kParamPriority = 101;
// One byte: when 0, a VPN or Print stream of another participant is
// subscribed automatically.
constexpr std::uint8_t kParamProperty102 = 102;
// One byte: every command of the stream starts a new compression run.
constexpr std::uint8_t kParamCommandStart = 103;
// One byte: the stream is private, its only receiver in kParamTarget.
constexpr std::uint8_t kParamPrivate = 104;
// The compression setting (u32), 1 uncompressed.
constexpr std::uint8_t kParamCompression = 105;
// One byte: the stream yields while the router signals congestion.
constexpr std::uint8_t kParamYieldsCongestion = 106;
// The features a subscriber must support (u64).
constexpr std::uint8_t kParamRequiredFeatures = 107;
// The index of the predefined stream whose registration this answers
// (u32); added by this side, never sent.
constexpr std::uint8_t kParamSlot = 108;
// One byte, kept with the stream's record.
constexpr std::uint8_t kParamProperty240 = 240;
// The predefined stream's index in a registration of one (u32).
constexpr std::uint8_t kParamPredefinedIndex = 245;
}  // namespace registerstream

// Type 3, a subscription or its end.
namespace subscribestream
{
// One byte: 1 subscribe, 0 unsubscribe.
constexpr std::uint8_t kParamSubscribe = 100;
// The index of the predefined stream subscribed (u32); added by this side,
// never sent.
constexpr std::uint8_t kParamSlot = 101;
}  // namespace subscribestream

// Type 5, a participant's removal.
namespace removeparticipant
{
// Sent: the participant to remove (8 bytes); absent, the sender itself.
constexpr std::uint8_t kParamParticipant = 101;
// Received: the reason (u32) with which a removed participant ends its own
// session; 0 or absent stands for kDefaultReason.
constexpr std::uint8_t kParamReason = 102;
// One byte, set: the participant's leaving ends the meeting.
constexpr std::uint8_t kParamEndMeeting = 100;
constexpr std::uint32_t kDefaultReason = 23;
}  // namespace removeparticipant

// Type 6, a presenter handover's request or answer.
namespace presenterhandover
{
// The participant's new role bits (u32).
constexpr std::uint8_t kParamRoles = 100;
// One byte, non-zero: the handover is confirmed.
constexpr std::uint8_t kParamConfirmed = 102;
}  // namespace presenterhandover

// Type 18, a participant's request (from kParamSource) that the presenter
// role go to another participant.
namespace requesthandover
{
constexpr std::uint8_t kType = 18;
// The participant proposed as presenter (8 bytes).
constexpr std::uint8_t kParamNominee = 100;
}  // namespace requesthandover

// Type 7, the hand-over of the meeting's control.
namespace commitcontrol
{
// u32: 1 the router asks for the control, 2 the replay of the
// configuration begins, 3 it ends, 4 the router confirms.
constexpr std::uint8_t kParamState = 100;
// u32, with state 2.
constexpr std::uint8_t kParamMeetingKind = 101;
}  // namespace commitcontrol

// Type 8, a participant's new roles.
namespace changerole
{
constexpr std::uint8_t kParamRoles = 100;
constexpr std::uint8_t kParamParticipant = 101;
}  // namespace changerole

// Type 9, the end of the meeting.
namespace endsession
{
// u32; from the meeting control 1 at once, 2 after its timer.
constexpr std::uint8_t kParamReason = 100;
}  // namespace endsession

// Type 10, a stream's reset notice.
namespace streamreset
{
// One byte, 1.
constexpr std::uint8_t kParamReset = 100;
}  // namespace streamreset

// Type 20, the rate limits of the streams.
namespace limitedstreams
{
// UTF-16LE text, terminated.
constexpr std::uint8_t kParamLimits = 100;
}  // namespace limitedstreams
}  // namespace meetingcommand

// A product command on its way into a meeting stream carries, besides the
// routing parameters of every command record and the link's, its own
// compression setting (u32; 0: the stream's); its parameter 3, when not 0,
// is copied into the acknowledgement that the sender asked for.
namespace streamcommand
{
constexpr std::uint8_t kParamCompression = 239;
constexpr std::uint8_t kParamEchoedInAcknowledgement = 3;
}  // namespace streamcommand

// The congestion signal in packets of type 62: the router's signal (type 1)
// and this participant's status (type 2).
namespace congestioncommand
{
constexpr std::uint8_t kClass = 9;
constexpr std::uint8_t kTypeSignal = 1;
constexpr std::uint8_t kTypeStatus = 2;
// Signal: 1 congested, read as one byte or as u32. Status: one byte, 1 while
// a stream that yields has not completed its marked command.
constexpr std::uint8_t kParamState = 100;
}  // namespace congestioncommand
}  // namespace klnetwork
