#pragma once

#include <cstdint>

#include "core/wire/ipc/IpcLinkVocabulary.h"

namespace klhelper
{
// The network side's notices of a meeting login to the interface (class 2).
namespace meetinglogin
{
constexpr std::uint8_t kClass = 2;

// The host's interface is asked to admit a participant; its answer comes
// back as the meeting's authentication result.
namespace participantrequest
{
constexpr std::uint8_t kType = 1;
constexpr std::uint8_t kParamMachineId = 1;
// Four values of the session information, passed on as they are, in the
// order the session keeps them.
constexpr std::uint8_t kParamRequestValue1 = 9;
constexpr std::uint8_t kParamRequestValue2 = 12;
constexpr std::uint8_t kParamRequestValue3 = 16;
constexpr std::uint8_t kParamRequestValue4 = 24;
constexpr std::uint8_t kParamSessionText = 10;
constexpr std::uint8_t kParamConnectionMode = 11;
// Always 1: the session is a meeting's.
constexpr std::uint8_t kParamMeeting = 14;
// The text the local link stored for this partner and session, when any.
constexpr std::uint8_t kParamPendingText = 15;
// Whether the participant manager gives every participant every capability.
constexpr std::uint8_t kParamAllCapabilities = 17;
}  // namespace participantrequest

// The participant's meeting login is complete.
namespace logincomplete
{
constexpr std::uint8_t kType = 3;
// Five values of the session information, passed on as they are, in the
// order the session keeps them; the fifth only when not 0.
constexpr std::uint8_t kParamLoginValue1 = 2;
constexpr std::uint8_t kParamLoginValue2 = 6;
constexpr std::uint8_t kParamLoginValue3 = 7;
constexpr std::uint8_t kParamLoginValue4 = 22;
constexpr std::uint8_t kParamLoginValue5 = 19;
// The session's generic identifier as text.
constexpr std::uint8_t kParamSessionIdentifier = 16;
// Always 1: the session is a meeting's.
constexpr std::uint8_t kParamMeeting = 14;
constexpr std::uint8_t kParamSessionText = 17;
}  // namespace logincomplete

// The meeting's status.
namespace status
{
constexpr std::uint8_t kType = 18;
constexpr std::uint8_t kParamStatus = 1;
constexpr std::uint8_t kParamMeetingData = 2;
// With the status of a complete login (when the session asks for them) and
// with the organizer already in the meeting.
constexpr std::uint8_t kParamSessionText = 3;
constexpr std::uint8_t kParamStatusValue = 4;
}  // namespace status

// The meeting's telephone conference.
namespace conferenceinfo
{
constexpr std::uint8_t kType = ipclink::TypeConferenceInfo;
constexpr std::uint8_t kParamCallType = 1;
constexpr std::uint8_t kParamPhoneNumbers = 2;
constexpr std::uint8_t kParamSessionNumber = 3;
constexpr std::uint8_t kParamText = 4;
// Set when the conference came without its inner command.
constexpr std::uint8_t kParamWithoutInner = 5;
}  // namespace conferenceinfo
}  // namespace meetinglogin
}  // namespace klhelper
