#pragma once

#include <cstdint>
#include <string>

namespace klclientbase
{

// A new session password of the given strength, every character drawn from
// the operating system's random source:
//   1: 3 digits "1"-"9" and 3 letters in random order; 4: the same with 4 and 4;
//   2: 10 characters of digits "1"-"9", letters and symbols;
//   any other: 4 digits, the first not "0".
// The letters never include "l", "o", "I" or "O". Throws when the system's
// random source fails. Any thread.
std::wstring GenerateRandomPassword(std::int32_t strength);

// The 80 characters a password is drawn from: "0"-"9", the lower-case and
// upper-case letters without "l", "o", "I" and "O", and 22 symbols.
const std::wstring& PasswordAlphabet();

}  // namespace klclientbase
