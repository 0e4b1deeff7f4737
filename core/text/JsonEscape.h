#pragma once

#include <string>

namespace klhelper
{

// The text with the JSON escapes \b \t \n \f \r \" \/ and \\, enclosed in
// double quotes when `quote` is set. Every other character, the other
// control characters and non-ASCII ones included, is copied unchanged: the
// readers of these records expect no \u escapes.
std::wstring EscapeJsonString(const std::wstring& text, bool quote);

}  // namespace klhelper
