#include "core/bytes/LengthPrefixedFields.h"

#include <memory>

#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/text/TextConversion.h"

namespace klhelper
{

namespace
{
[[noreturn]] void Fail(const char* message)
{
    throw CException(0, message);
}

std::uint64_t BytesAvailable(std::streambuf& buffer)
{
    const std::streamsize available = buffer.in_avail();
    return available > 0 ? static_cast<std::uint64_t>(available) : 0;
}

bool ReadExactly(std::streambuf& buffer, void* destination, std::uint32_t count)
{
    return count == 0 || buffer.sgetn(static_cast<char*>(destination), count) ==
                             static_cast<std::streamsize>(count);
}

// Reads a field of `size` bytes after checking it against the bytes available.
std::string ReadFieldBytes(std::streambuf& buffer, const char* tooLargeMessage)
{
    const std::uint32_t size = ReadFieldSize(buffer);
    if (size > BytesAvailable(buffer))
    {
        Fail(tooLargeMessage);
    }
    std::string bytes(size, '\0');
    if (!ReadExactly(buffer, bytes.data(), size))
    {
        Fail("not enough data");
    }
    return bytes;
}
}  // namespace

std::uint32_t ReadFieldSize(std::streambuf& buffer)
{
    std::uint8_t bytes[4];
    if (!ReadExactly(buffer, bytes, sizeof bytes))
    {
        Fail("not enough data");
    }
    return ReadLE32(bytes);
}

std::uint32_t ReadUInt32Field(std::streambuf& buffer)
{
    if (ReadFieldSize(buffer) != 4)
    {
        Fail("parameter length doesn't match an int");
    }
    // The value is stored like a size: four bytes, little-endian.
    return ReadFieldSize(buffer);
}

bool ReadBoolField(std::streambuf& buffer)
{
    if (ReadFieldSize(buffer) != 1)
    {
        Fail("parameter length doesn't match a bool");
    }
    std::uint8_t byte = 0;
    if (!ReadExactly(buffer, &byte, 1))
    {
        Fail("not enough data");
    }
    return byte != 0;
}

std::wstring ReadStringField(std::streambuf& buffer)
{
    const std::string bytes = ReadFieldBytes(buffer, "string size too large");
    return Utf16ToWString(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), true);
}

std::string ReadByteStringField(std::streambuf& buffer)
{
    return ReadFieldBytes(buffer, "string size too large");
}

ByteArrayTuple ReadBufferField(std::streambuf& buffer)
{
    const std::uint32_t size = ReadFieldSize(buffer);
    if (size > BytesAvailable(buffer))
    {
        Fail("buffer size too large");
    }
    ByteArrayTuple tuple = ByteArrayTuple::Allocate(size);
    if (!ReadExactly(buffer, tuple.Data(), size))
    {
        Fail("not enough data");
    }
    return tuple;
}

void SkipField(std::streambuf& buffer)
{
    const std::uint32_t size = ReadFieldSize(buffer);
    if (size > BytesAvailable(buffer))
    {
        Fail("not enough data");
    }
    if (size != 0 &&
        buffer.pubseekoff(size, std::ios_base::cur, std::ios_base::in) == std::streampos(-1))
    {
        Fail("not enough data");
    }
}

}  // namespace klhelper
