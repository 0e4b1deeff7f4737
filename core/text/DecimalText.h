#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace klhelper
{

// The whole text as a number written in ASCII decimal digits (at least one,
// leading zeros allowed) that is at most `maximum`; nothing otherwise. No
// sign, blank, digit grouping or digits of other scripts are accepted, and
// the result does not depend on the locale. Any thread.
std::optional<std::uint32_t> ParseDecimalDigits(std::wstring_view text, std::uint32_t maximum);

}  // namespace klhelper
