#pragma once

#include <string>

namespace klgui
{

// The localised text that tells a person how to join a telephone
// conference: the number to call with its cost note, the session number to
// enter, and where the other dial-in numbers are. Empty when a localised
// text does not fit its placeholders (logged). Any thread.
std::wstring BuildDialInText(const std::wstring& noteInParentheses,
                             const std::wstring& telephoneNumber,
                             const std::wstring& sessionNumber);

}  // namespace klgui
