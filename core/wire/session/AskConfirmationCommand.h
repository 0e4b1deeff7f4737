#pragma once

#include <cstdint>

namespace klhelper
{
// KLCmdAskConfirmation (session command 22, class 4): one side asks the
// other to allow something, and the answer comes back with the same type.
// The asking participant travels in the command's own participant field
// (248). The values are the wire format and must not change.
namespace askconfirmation
{
constexpr std::uint8_t kType = 22;
// u32: what is asked for (the access subjects).
constexpr std::uint8_t kParamSubject = 1;
// One byte, only in an answer: 1 granted, 0 not granted.
constexpr std::uint8_t kParamGranted = 2;
// A participant identifier: a presenter hand-over's proposed presenter,
// and in an answer the participant the request concerned.
constexpr std::uint8_t kParamTarget = 3;
// u32: why a request was refused; 0 or absent without a reason.
constexpr std::uint8_t kParamReason = 4;
constexpr std::uint32_t kReasonMeetingForbids = 1;
// u32: the seconds a request's question counts down.
constexpr std::uint8_t kParamCountDown = 5;
}  // namespace askconfirmation
}  // namespace klhelper
