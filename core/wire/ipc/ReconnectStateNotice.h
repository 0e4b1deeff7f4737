#pragma once

#include <cstdint>

namespace klhelper
{
// The network side's notice to the interface and the desktop process that a
// partner of a session lost its link and reconnects, or is back (class
// session manager, type 16).
namespace reconnectstate
{
constexpr std::uint8_t kType = 16;
// One byte: 1 while the partner reconnects, 0 once it is back.
constexpr std::uint8_t kParamReconnecting = 1;
// The partner's participant identifier, 64 bits.
constexpr std::uint8_t kParamParticipant = 2;
}  // namespace reconnectstate
}  // namespace klhelper
