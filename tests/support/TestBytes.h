#pragma once

// Bytes, their hexadecimal forms and files, as the tests build and compare them.

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"

namespace kltest
{

using Bytes = std::vector<std::uint8_t>;

// `size` bytes that differ from a copy shifted by a few bytes or from
// another seed's: for checks that a copy or a move kept every byte.
inline Bytes PatternBytes(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    }
    return bytes;
}

// The bytes of a text such as "05010a" or "05 01 0a" (white space is ignored).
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

// "05010a": lower-case hexadecimal pairs, nothing between them.
inline std::string ToHex(const std::uint8_t* data, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < length; ++i)
    {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 0x0F];
    }
    return hex;
}

inline std::string ToHex(const Bytes& bytes)
{
    return ToHex(bytes.data(), bytes.size());
}

inline std::string ToHex(const klhelper::ByteArrayTuple& tuple)
{
    return ToHex(tuple.Data(), tuple.Length());
}

inline std::string ToHex(const std::string& bytes)
{
    return ToHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// "05 01 0a": the same pairs, blank-separated.
inline std::string ToSpacedHex(const std::uint8_t* data, std::size_t length)
{
    std::string hex;
    for (std::size_t i = 0; i < length; ++i)
    {
        if (i > 0)
        {
            hex += ' ';
        }
        hex += ToHex(data + i, 1);
    }
    return hex;
}

inline std::string ToSpacedHex(const klhelper::ByteArrayTuple& tuple)
{
    return ToSpacedHex(tuple.Data(), tuple.Length());
}

// `length` bytes counting from `first` in steps of `step` (modulo 256), so that
// a misplaced or lost byte shows.
inline Bytes PatternBytes(std::size_t length, std::uint8_t step, std::uint8_t first)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(first + i * step);
    }
    return bytes;
}

inline Bytes ToBytes(const klhelper::ByteArrayTuple& tuple)
{
    return tuple.Empty() ? Bytes() : Bytes(tuple.Data(), tuple.Data() + tuple.Length());
}

inline klhelper::ByteArrayTuple ToTuple(const Bytes& bytes)
{
    return klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

inline klhelper::ByteArrayTuple ToTuple(const std::string& text)
{
    return klhelper::ByteArrayTuple::Copy(text.data(), static_cast<std::uint32_t>(text.size()));
}

inline klhelper::ByteArrayTuple TupleFromHex(const std::string& hex)
{
    return ToTuple(FromHex(hex));
}

inline std::string TupleToString(const klhelper::ByteArrayTuple& tuple)
{
    return tuple.Empty() ? std::string()
                         : std::string(reinterpret_cast<const char*>(tuple.Data()), tuple.Length());
}

inline Bytes operator+(Bytes left, const Bytes& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file; empty when it cannot be read. Copied by the stream
// library's buffer copy: an iterator per character costs several calls per
// byte in the unoptimised sanitizer build, seconds for the source tree.
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in)
    {
        text << in.rdbuf();
    }
    return text.str();
}

inline Bytes ReadFile(const std::string& path)
{
    const std::string text = ReadText(path);
    return Bytes(text.begin(), text.end());
}

}  // namespace kltest
