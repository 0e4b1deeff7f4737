#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ByteArrayTuple.h"

namespace kltest
{

// "05 01 0a": the bytes as lower-case hexadecimal pairs, blank-separated.
inline std::string Hex(const std::uint8_t* bytes, std::size_t length)
{
    std::string text;
    char pair[4];
    for (std::size_t i = 0; i < length; ++i)
    {
        std::snprintf(pair, sizeof pair, i == 0 ? "%02x" : " %02x", bytes[i]);
        text += pair;
    }
    return text;
}

inline std::string Hex(const klhelper::ByteArrayTuple& tuple)
{
    return Hex(tuple.Data(), tuple.length);
}

// The bytes of a text such as "05 01 0a" (blanks are ignored).
inline std::vector<std::uint8_t> FromHex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (char c : text)
    {
        if (c != ' ')
        {
            digits += c;
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline klhelper::ByteArrayTuple TupleFromHex(const std::string& text)
{
    const std::vector<std::uint8_t> bytes = FromHex(text);
    return klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace kltest
