#pragma once

#include <cstdint>

namespace klhelper
{
// A side's notice to its partner that a feature asked for cannot be had here
// (a session command, type 47).
namespace featurenotsupported
{
constexpr std::uint8_t kType = 47;
// Which text the notice shows: kStandardText for the program's own, any
// other value the partner's text.
constexpr std::uint8_t kParamTextKind = 1;
constexpr std::uint32_t kStandardText = 1;
// The partner's text.
constexpr std::uint8_t kParamText = 2;
}  // namespace featurenotsupported
}  // namespace klhelper
