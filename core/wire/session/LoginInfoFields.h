#pragma once

#include <cstdint>

// The fields of the partner login's information (KLCmdInfoBeforeAuthentication,
// session command type 49), which both ends of a login send before the
// authentication and the network side reads on its way to the interface.
// The other login commands are in LoginCommands.h. The values are the wire
// format and must not change.
namespace klshared
{
namespace login
{
namespace info
{
// The command's type, KLCmdInfoBeforeAuthentication of LoginCommands.h.
constexpr std::uint8_t kType = 49;
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kMode = 2;
constexpr std::uint8_t kLanguage = 3;
constexpr std::uint8_t kPartnerName = 4;
constexpr std::uint8_t kUserName = 5;
constexpr std::uint8_t kClientId = 7;
// One byte, 1 from every sender of this system; the network side reads it
// as: the partner takes meeting commands.
constexpr std::uint8_t kFlag9 = 9;
constexpr std::uint8_t kAccountId = 10;
constexpr std::uint8_t kFlagSet = 11;
// The network side keeps the first one it sees for the session.
constexpr std::uint8_t kValue12 = 12;
constexpr std::uint8_t kVideoChatCapable = 13;
// The answer only: the connection mode the receiving side changes the
// session to.
constexpr std::uint8_t kChangedMode = 14;
constexpr std::uint8_t kPlatformCode = 15;
constexpr std::uint8_t kPlatformNumber = 16;
constexpr std::uint8_t kValue17 = 17;
constexpr std::uint8_t kSessionFlag = 19;
constexpr std::uint8_t kServerMark = 20;
constexpr std::uint8_t kSendsFile = 21;
constexpr std::uint8_t kAutoRecording = 22;
constexpr std::uint8_t kValue23 = 23;
constexpr std::uint8_t kNarrowText = 24;
constexpr std::uint8_t kTokenSignature = 25;
constexpr std::uint8_t kLoginToken = 26;
// One byte; the network side reads it set as: the session takes over this
// machine's meeting seat.
constexpr std::uint8_t kVideoChat = 27;
constexpr std::uint8_t kConfirmationValue = 28;
constexpr std::uint32_t kOwnFlagSet = 25;
// Both ends exchange the information only with partners of this major
// version or newer.
constexpr int kFirstMajorWithInfo = 5;
}  // namespace info
}  // namespace login
}  // namespace klshared
