#pragma once

#include <cstdint>

namespace klhelper
{
// A GUI-state beacon: a connection step announces itself to the interface
// while it lasts (class 1, type 54).
namespace guistate
{
constexpr std::uint8_t kType = 54;
constexpr std::uint8_t kClass = 1;
// The step's state id, 4 bytes.
constexpr std::uint8_t kParamState = 1;
// One byte: 1 while the step lasts, 0 when it ended.
constexpr std::uint8_t kParamActive = 2;
// The step's detail value, 4 bytes.
constexpr std::uint8_t kParamDetail = 3;
}  // namespace guistate
}  // namespace klhelper
