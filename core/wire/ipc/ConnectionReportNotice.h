#pragma once

#include <cstdint>

namespace klhelper
{
// The interface's report to the network side of a session whose login
// succeeded (class session manager, type 3; not for meetings). The session
// travels in the link's own session parameter (252).
namespace connectionreport
{
constexpr std::uint8_t kType = 3;
constexpr std::uint8_t kClass = 2;

constexpr std::uint8_t kMode = 2;
// 8 bytes: the caller's window handle.
constexpr std::uint8_t kWindowHandle = 4;
// The connect parameters' three partner values.
constexpr std::uint8_t kPartnerCodeFirst = 6;
constexpr std::uint8_t kPartnerCodeSecond = 7;
constexpr std::uint8_t kPartnerCodeThird = 18;
// One byte.
constexpr std::uint8_t kLan = 8;
constexpr std::uint8_t kPartnerValue = 9;
// The connect parameters' history flag, widened to 4 bytes.
constexpr std::uint8_t kHistoryFlag = 10;
// The connect parameters' two partner texts.
constexpr std::uint8_t kPartnerName = 11;
constexpr std::uint8_t kPartnerText = 12;
// One byte: a flag of the connect parameters.
constexpr std::uint8_t kPartnerFlag = 13;
// One byte: the partner's channel-mask choice from its session information.
constexpr std::uint8_t kChannelMaskChoice = 14;
// The partner value of its session information's platform field.
constexpr std::uint8_t kPartnerPlatformValue = 20;
constexpr std::uint8_t kOwnDisplayName = 15;
}  // namespace connectionreport
}  // namespace klhelper
