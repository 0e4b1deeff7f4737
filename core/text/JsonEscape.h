#pragma once

#include <string>

namespace klhelper
{

// The text with the JSON escapes \b \t \n \f \r \" \/ and \\, enclosed in
// double quotes when `quote` is set. The other characters below 0x20 become
// \u00XX (lower-case hex), since JSON allows no raw control character in a
// string; every other character, non-ASCII ones included, is copied
// unchanged.
std::wstring EscapeJsonString(const std::wstring& text, bool quote);

}  // namespace klhelper
