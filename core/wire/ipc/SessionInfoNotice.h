#pragma once

#include <cstdint>

namespace klhelper
{
// The network side's notice to the interface of what it learnt about a
// running session (class session manager, type 12): the traffic so far, the
// partner's codes and what the session-start notice said about the
// connection, now settled.
namespace sessioninfo
{
constexpr std::uint8_t kType = 12;
// The bytes received and sent (signed 64 bits each) and the connection's
// text; taken only all three together.
constexpr std::uint8_t kParamTrafficIn = 1;
constexpr std::uint8_t kParamTrafficOut = 2;
constexpr std::uint8_t kParamConnectionText = 3;
// u32 each: the partner's three codes, in this order (a code above 10
// carries its plain code times 10,000).
constexpr std::uint8_t kParamPartnerCode1 = 4;
constexpr std::uint8_t kParamPartnerCode2 = 5;
constexpr std::uint8_t kParamPartnerCode3 = 10;
// One byte: the partner is on the local network.
constexpr std::uint8_t kParamLan = 6;
// u32: the connection's value 9; 10802 for an ordinary connection.
constexpr std::uint8_t kParamConnectionValue = 7;
// The session's GUID and the partner's information text.
constexpr std::uint8_t kParamSessionGuid = 8;
constexpr std::uint8_t kParamInfoText = 9;
// One byte: the session's network flag.
constexpr std::uint8_t kParamNetworkFlag = 11;
}  // namespace sessioninfo
}  // namespace klhelper
