#pragma once

#include <cstdint>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// A key derived from a password and a 32-bit number: PBKDF2 with HMAC-SHA1,
// 1,000 iterations, the salt being the SHA-1 digest of the number's four
// little-endian bytes. `output` gets a new buffer of `length` bytes; a
// `length` of 0 asks for 32 and is set to 32. Does not fail.

// The password as UTF-16LE without a terminator.
void HashPasswordPBKDF2(const std::wstring& password, std::uint32_t saltNumber,
                        ByteArrayTuple& output, std::uint32_t& length);
// The password as raw bytes.
void HashPasswordPBKDF2(const ByteArrayTuple& password, std::uint32_t saltNumber,
                        ByteArrayTuple& output, std::uint32_t& length);

}  // namespace klhelper
