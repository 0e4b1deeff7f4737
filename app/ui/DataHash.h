#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace klui
{

// The SHA-1 digest of the bytes as 40 lower-case hexadecimal digits, also
// for no bytes. A null pointer with a count of 0 is the empty data. Any
// thread.
std::wstring Sha1(const std::uint8_t* bytes, std::size_t count);
std::wstring Sha1(const std::string& bytes);

}  // namespace klui
