#include "core/bytes/ByteArray.h"

#include <cstring>

namespace klhelper
{

std::shared_ptr<std::uint8_t> AllocateSharedBytes(std::uint32_t len)
{
    // At least one byte, so that a present empty buffer still has an address.
    return std::shared_ptr<std::uint8_t>(new std::uint8_t[len == 0 ? 1 : len](),
                                         std::default_delete<std::uint8_t[]>());
}

ByteArrayTuple ByteArrayTuple::Allocate(std::uint32_t len)
{
    return ByteArrayTuple(len, AllocateSharedBytes(len));
}

ByteArrayTuple ByteArrayTuple::Copy(const void* bytes, std::uint32_t len)
{
    ByteArrayTuple tuple = Allocate(len);
    if (len != 0)
    {
        std::memcpy(tuple.Data(), bytes, len);
    }
    return tuple;
}

bool ByteArrayTuple::ContentEquals(const ByteArrayTuple& other) const
{
    if (length != other.length)
    {
        return false;
    }
    if (length == 0 || data == other.data)
    {
        return true;
    }
    if (!data || !other.data)
    {
        return false;
    }
    return std::memcmp(data.get(), other.data.get(), length) == 0;
}

namespace
{
std::shared_ptr<std::uint8_t> CopyBytes(const std::uint8_t* bytes, std::uint32_t length)
{
    auto buffer = AllocateSharedBytes(length);
    if (length != 0 && bytes != nullptr)
    {
        std::memcpy(buffer.get(), bytes, length);
    }
    return buffer;
}
}  // namespace

ByteArray::ByteArray(std::uint32_t length) : m_length(length), m_data(AllocateSharedBytes(length))
{
}

ByteArray::ByteArray(const ByteArrayTuple& tuple, bool share)
    : m_length(tuple.length), m_data(share ? tuple.data : CopyBytes(tuple.Data(), tuple.length))
{
}

ByteArray::ByteArray(const ByteArray& other, bool share)
    : m_length(other.m_length),
      m_data(share ? other.m_data : CopyBytes(other.GetData(), other.m_length))
{
}

ByteArray::ByteArray(const void* bytes, std::uint32_t length)
    : m_length(length), m_data(CopyBytes(static_cast<const std::uint8_t*>(bytes), length))
{
}

ByteArray::ByteArray(const std::shared_ptr<std::uint8_t>& bytes, std::uint32_t length, bool share)
    : m_length(length), m_data(share ? bytes : CopyBytes(bytes.get(), length))
{
}

ByteArray::ByteArray(const ByteArray& other)
    : m_length(other.m_length), m_data(CopyBytes(other.GetData(), other.m_length))
{
}

ByteArray& ByteArray::operator=(const ByteArray& other)
{
    if (this != &other)
    {
        m_data = CopyBytes(other.GetData(), other.m_length);
        m_length = other.m_length;
    }
    return *this;
}

bool ByteArray::operator==(const ByteArrayTuple& tuple) const
{
    return AsTuple().ContentEquals(tuple);
}

ByteArrayTuple ByteArray::Concatenate(const ByteArrayTuple& tuple) const
{
    ByteArrayTuple result = ByteArrayTuple::Allocate(m_length + tuple.length);
    if (m_length != 0)
    {
        std::memcpy(result.Data(), GetData(), m_length);
    }
    if (tuple.length != 0)
    {
        std::memcpy(result.Data() + m_length, tuple.Data(), tuple.length);
    }
    return result;
}

}  // namespace klhelper
