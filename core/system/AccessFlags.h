#pragma once

#include <cstdint>

namespace klhelper
{

// The access-flag sets of meeting logins: five bits, 1, 2, 4, 8 and 16.
constexpr std::uint32_t kAccessFlagBits = 0x1F;

// Whether `accessFlags` hold every bit of `requiredFlags` (both read as
// sets of the five access bits; other bits do not count). Any thread.
bool IsAccessAllowedByFlags(std::uint32_t accessFlags, std::uint32_t requiredFlags);

}  // namespace klhelper
