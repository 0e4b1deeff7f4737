#pragma once

// Hexadecimal forms of datagram bytes for the UDP tests. Not the helpers of
// tests/support/TestBytes.h: the HTTP tests of this binary define another
// kltest::FromHex (returning a string), and one binary must not see both.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kltest
{
namespace udp
{

using Bytes = std::vector<std::uint8_t>;

// The bytes of a text such as "05 01 0a" (white space is ignored).
inline Bytes FromHex(const std::string& hex)
{
    std::string digits;
    for (const char c : hex)
    {
        if (!std::isspace(static_cast<unsigned char>(c)))
        {
            digits += c;
        }
    }
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// "05010a": lower-case pairs, nothing between them.
inline std::string ToHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : bytes)
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

}  // namespace udp
}  // namespace kltest
