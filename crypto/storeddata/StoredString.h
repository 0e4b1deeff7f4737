#pragma once

#include <string>

namespace klhelper
{

// The plain text of a string that the program stored enciphered: Base64 of
// the UTF-16LE text encrypted with the built-in stored-data key (variant 0).
// The cipher's zero padding is removed; a value of nothing but zero
// characters, or one that is not such a ciphertext, gives an empty text.
std::wstring DecryptStoredString(const std::wstring& stored);

}  // namespace klhelper
