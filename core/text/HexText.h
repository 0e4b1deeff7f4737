#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace klhelper
{

// Hexadecimal renderings of byte buffers for log lines. A null pointer is
// treated as an empty buffer.

// "0x" and two lower-case digits per byte, in buffer order or, with
// `reverse`, from the last byte to the first; no bytes give "0x".
std::wstring BytesToHexString(const std::uint8_t* bytes, std::size_t count, bool reverse);

// A classic dump, one line per 16 bytes: the offset (at least four digits),
// two blanks, "xx " per byte, three blanks per byte missing from the row, ten
// blanks, the bytes as characters (32 to 127 as themselves, others as '.')
// and a line break. No bytes give an empty text.
std::wstring HexDump(const std::uint8_t* bytes, std::size_t count);

}  // namespace klhelper
