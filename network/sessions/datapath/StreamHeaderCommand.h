#pragma once

#include <cstdint>

namespace klnetwork
{

// The stream header of a session's legacy data channel as a session command
// (class 4): the sending side hands it to the command sender, which sends
// its bytes raw; the receiving side delivers a session's first bytes once
// in one. The values are the wire format and must not change.
namespace streamheader
{
constexpr std::uint8_t kType = 53;
// The header's raw bytes.
constexpr std::uint8_t kBytes = 1;
// On the receiving side: the session's text.
constexpr std::uint8_t kSessionText = 2;
}  // namespace streamheader

}  // namespace klnetwork
