#pragma once

#include <string>

namespace klguibackend
{
namespace Detail
{

// The server's error codes that have a local text: 1 to 82. The answers of
// the account requests and of the login show that text in place of the
// server's own.
constexpr int kFirstServerErrorWithText = 1;
constexpr int kLastServerErrorWithText = 82;

// The string ID of a server error code from 0 to 82:
// "IDS_BUDDY_SERVERERROR_<code>", except 31 and 63, which share the text of
// code 1, and 56, the wrong current password of a password change. Entry 0
// is that of code 1 too. Any other code gives an empty text.
std::wstring ServerErrorTextId(int code);

// The localised text of a code from 1 to 82; empty for any other code.
std::wstring ServerErrorText(int code);

}  // namespace Detail
}  // namespace klguibackend
