#include "core/bytes/ValueSerialization.h"

#include <cstring>
#include <limits>

#include "core/errors/CException.h"

namespace klhelper
{

ByteArrayTuple SerializeInteger(std::int32_t value)
{
    ByteArrayTuple tuple = ByteArrayTuple::Allocate(4);
    WriteLE32(tuple.Data(), static_cast<std::uint32_t>(value));
    return tuple;
}

ByteArrayTuple SerializeInteger64(std::int64_t value)
{
    ByteArrayTuple tuple = ByteArrayTuple::Allocate(8);
    WriteLE64(tuple.Data(), static_cast<std::uint64_t>(value));
    return tuple;
}

ByteArrayTuple SerializeBool(bool value)
{
    ByteArrayTuple tuple = ByteArrayTuple::Allocate(1);
    tuple.Data()[0] = value ? 1 : 0;
    return tuple;
}

ByteArrayTuple SerializeGUID(const std::uint8_t (&guid)[16])
{
    return ByteArrayTuple::Copy(guid, 16);
}

ByteArrayTuple ConvertStringToByteArrayTuple(const std::string& text, bool withTerminator)
{
    const std::size_t length = text.size() + (withTerminator ? 1 : 0);
    if (length > std::numeric_limits<std::uint32_t>::max())
    {
        throw CException("ConvertStringToByteArrayTuple(): plaintext too long");
    }
    // c_str() carries the terminating zero.
    return ByteArrayTuple::Copy(text.c_str(), static_cast<std::uint32_t>(length));
}

std::int32_t DeserializeInteger(const ByteArrayTuple& tuple)
{
    if (tuple.length != 4 || !tuple.data)
    {
        throw CException("DeserializeInteger(): buffer size does not fit");
    }
    return static_cast<std::int32_t>(ReadLE32(tuple.Data()));
}

}  // namespace klhelper
