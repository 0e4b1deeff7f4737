#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace klhelper
{

// Hexadecimal digits: the one table of them, their values, and renderings of
// byte buffers for log lines.

// The digit of the low four bits of `value`: lower-case ("0123456789abcdef"),
// or upper-case with `upperCase`.
char HexDigit(unsigned value, bool upperCase = false);
// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(wchar_t c);
// Appends the byte's two lower-case digits.
void AppendHexByte(std::wstring& text, std::uint8_t byte);
// The value's lower-case digits, with leading zeros up to `minimumDigits`.
std::wstring HexDigits(std::uint64_t value, std::size_t minimumDigits);

// A null pointer is treated as an empty buffer in the two renderings below.

// "0x" and two lower-case digits per byte, in buffer order or, with
// `reverse`, from the last byte to the first; no bytes give "0x".
std::wstring BytesToHexString(const std::uint8_t* bytes, std::size_t count, bool reverse);

// A classic dump, one line per 16 bytes: the offset (at least four digits),
// two blanks, "xx " per byte, three blanks per byte missing from the row, ten
// blanks, the bytes as characters (32 to 127 as themselves, others as '.')
// and a line break. No bytes give an empty text.
std::wstring HexDump(const std::uint8_t* bytes, std::size_t count);

}  // namespace klhelper
