#pragma once

#include <cstdint>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// Values to and from the little-endian byte form of command parameters and
// byte-array settings. Each serialiser allocates a buffer of exactly the
// value's length; each deserialiser checks the length exactly and throws
// CException otherwise.
ByteArrayTuple SerializeInteger(std::int32_t value);
ByteArrayTuple SerializeInteger64(std::int64_t value);
ByteArrayTuple SerializeBool(bool value);
ByteArrayTuple SerializeGUID(const std::uint8_t (&guid)[16]);
// The string's bytes, plus one zero byte when `withTerminator` is set.
ByteArrayTuple ConvertStringToByteArrayTuple(const std::string& text, bool withTerminator);

std::int32_t DeserializeInteger(const ByteArrayTuple& tuple);

// Little-endian reads and writes of raw memory.
inline std::uint16_t ReadLE16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ReadLE32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t ReadLE64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(ReadLE32(p)) |
           (static_cast<std::uint64_t>(ReadLE32(p + 4)) << 32);
}
inline void WriteLE16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void WriteLE32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
inline void WriteLE64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
    {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

}  // namespace klhelper
