#pragma once

#include <cstdint>

namespace klhelper
{
// The statistics reports to the master (class 3), sent under this machine's
// own ID by the network side and by the transport. The values are the wire
// format and must not change.
namespace masterreport
{
constexpr std::uint8_t kClass = 3;

// The summary of the machine's connections (type 27). The network side's
// summary counts its active sessions; the two keep-alive and rate figures
// count nothing there and stay 0 (4 bytes). The transport's summary gives
// every figure, the rate as 8 bytes.
namespace summary
{
constexpr std::uint8_t kType = 27;
constexpr std::uint8_t kOwnId = 1;
constexpr std::uint8_t kActiveSessions = 2;
constexpr std::uint8_t kActiveKeepAlives = 3;
// The larger of the two incoming rate windows, in kbit/s.
constexpr std::uint8_t kTransferRate = 4;
constexpr std::uint8_t kPassiveSessions = 5;
constexpr std::uint8_t kActiveMembers = 6;
constexpr std::uint8_t kPassiveMembers = 7;
constexpr std::uint8_t kClassicSessions = 8;
constexpr std::uint8_t kMeetingSessions = 9;
}  // namespace summary

// A session's use of the direct UDP carrier (type 28): its connection
// number and duration in seconds, and four texts its caller gives.
namespace udpreport
{
constexpr std::uint8_t kType = 28;
constexpr std::uint8_t kConnectionNumber = 1;
constexpr std::uint8_t kText2 = 2;
constexpr std::uint8_t kText3 = 3;
constexpr std::uint8_t kDuration = 4;
constexpr std::uint8_t kText5 = 5;
constexpr std::uint8_t kText6 = 6;
}  // namespace udpreport

// A session's statistics at its end (type 37): each row of the statistics
// table in the parameter of its row number.
namespace statistics
{
constexpr std::uint8_t kType = 37;
}  // namespace statistics

// What a meeting run on this machine leaves behind (type 68): its number,
// the session's connection number, the meeting control's three counters
// and its participant records.
namespace meetingreport
{
constexpr std::uint8_t kType = 68;
constexpr std::uint8_t kMeeting = 1;
constexpr std::uint8_t kFirstCounter = 2;
constexpr std::uint8_t kSecondCounter = 6;
constexpr std::uint8_t kConnectionNumber = 3;
constexpr std::uint8_t kThirdCounter = 8;
constexpr std::uint8_t kParticipants = 4;
}  // namespace meetingreport
}  // namespace masterreport
}  // namespace klhelper
