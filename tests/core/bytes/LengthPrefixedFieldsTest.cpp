#include "core/bytes/LengthPrefixedFields.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "core/errors/CException.h"

namespace klhelper
{
namespace
{

std::string Field(const std::string& value)
{
    std::string bytes(4, '\0');
    const auto n = static_cast<std::uint32_t>(value.size());
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = static_cast<char>(n >> (8 * i));
    }
    return bytes + value;
}

// A stream buffer that hands out one byte per get area, so readers must not
// rely on seeing the whole field at once; its estimate is exact.
class TrickleBuffer : public std::streambuf
{
public:
    explicit TrickleBuffer(std::string bytes) : m_bytes(std::move(bytes)) {}

protected:
    int_type underflow() override
    {
        if (m_next >= m_bytes.size())
        {
            return traits_type::eof();
        }
        char* at = &m_bytes[m_next++];
        setg(at, at, at + 1);
        return traits_type::to_int_type(*at);
    }
    std::streamsize showmanyc() override
    {
        const std::size_t left = m_bytes.size() - m_next;
        return left == 0 ? -1 : static_cast<std::streamsize>(left);
    }

private:
    std::string m_bytes;
    std::size_t m_next = 0;
};

void ExpectFailure(const std::function<void()>& read, const std::string& message)
{
    try
    {
        read();
        ADD_FAILURE() << "no exception, expected \"" << message << "\"";
    }
    catch (const CException& e)
    {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

TEST(LengthPrefixedFieldsTest, ReadsEachKindOfField)
{
    const std::string utf16 = std::string("H\0i\0\x3d\xd8\x00\xde\0\0", 10);  // "Hi" U+1F600
    const std::string bytes =
        Field(std::string("\x01\0\0\0", 4)) + Field("\x07") + Field(std::string("\0", 1)) +
        Field(utf16) + Field(std::string("\0\0", 2)) + Field("") + Field(std::string("a\0b", 3)) +
        Field("xyz") + Field("skipped") + Field(std::string("\xff\xff\xff\x7f", 4));
    std::stringbuf whole(bytes);
    TrickleBuffer trickle(bytes);
    for (std::streambuf* buffer :
         {static_cast<std::streambuf*>(&whole), static_cast<std::streambuf*>(&trickle)})
    {
        EXPECT_EQ(ReadUInt32Field(*buffer), 1u);
        EXPECT_TRUE(ReadBoolField(*buffer));
        EXPECT_FALSE(ReadBoolField(*buffer));
        EXPECT_EQ(ReadStringField(*buffer), L"Hi\U0001F600");
        EXPECT_EQ(ReadStringField(*buffer), L"");
        EXPECT_EQ(ReadStringField(*buffer), L"");
        EXPECT_EQ(ReadByteStringField(*buffer), std::string("a\0b", 3));
        const ByteArrayTuple tuple = ReadBufferField(*buffer);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(tuple.Data()), tuple.Length()), "xyz");
        if (buffer == &whole)
        {
            SkipField(*buffer);
        }
        else
        {
            ReadByteStringField(*buffer);  // the trickle buffer cannot seek
        }
        EXPECT_EQ(ReadUInt32Field(*buffer), 0x7fffffffu);
        EXPECT_EQ(buffer->sgetc(), std::streambuf::traits_type::eof());
    }
}

TEST(LengthPrefixedFieldsTest, MalformedFieldsAreRejectedAfterTheirLength)
{
    const std::string hugeLength = std::string("\xff\xff\xff\xff", 4) + "abc";
    const struct
    {
        const char* name;
        std::string bytes;
        std::function<void(std::streambuf&)> read;
        std::string message;
        std::size_t consumed;
    } cases[] = {
        {"int of length 2", Field("\x01\x02"), [](std::streambuf& b) { ReadUInt32Field(b); },
         "parameter length doesn't match an int", 4},
        {"int truncated", Field("\x01\x02\x03\x04").substr(0, 7),
         [](std::streambuf& b) { ReadUInt32Field(b); }, "not enough data", 7},
        {"bool of length 4", Field(std::string("\x01\0\0\0", 4)),
         [](std::streambuf& b) { ReadBoolField(b); }, "parameter length doesn't match a bool", 4},
        {"bool without its byte", Field("\x01").substr(0, 4),
         [](std::streambuf& b) { ReadBoolField(b); }, "not enough data", 4},
        {"string too long", Field("abcdef").substr(0, 8),
         [](std::streambuf& b) { ReadStringField(b); }, "string size too large", 4},
        {"string of 4 GiB", hugeLength, [](std::streambuf& b) { ReadStringField(b); },
         "string size too large", 4},
        {"byte string too long", Field("abcdef").substr(0, 9),
         [](std::streambuf& b) { ReadByteStringField(b); }, "string size too large", 4},
        {"buffer too long", hugeLength, [](std::streambuf& b) { ReadBufferField(b); },
         "buffer size too large", 4},
        {"skip too long", Field("abcdef").substr(0, 9), [](std::streambuf& b) { SkipField(b); },
         "not enough data", 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::stringbuf buffer(c.bytes);
        ExpectFailure([&] { c.read(buffer); }, c.message);
        EXPECT_EQ(
            static_cast<std::size_t>(buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in)),
            c.consumed);
    }
}

TEST(LengthPrefixedFieldsTest, ThreeBytesLeftFailEveryReader)
{
    const std::function<void(std::streambuf&)> readers[] = {
        [](std::streambuf& b) { ReadFieldSize(b); },
        [](std::streambuf& b) { ReadUInt32Field(b); },
        [](std::streambuf& b) { ReadBoolField(b); },
        [](std::streambuf& b) { ReadStringField(b); },
        [](std::streambuf& b) { ReadByteStringField(b); },
        [](std::streambuf& b) { ReadBufferField(b); },
        [](std::streambuf& b) { SkipField(b); },
    };
    for (std::size_t i = 0; i < std::size(readers); ++i)
    {
        SCOPED_TRACE(i);
        std::stringbuf buffer(std::string("\x04\0\0", 3));
        ExpectFailure([&] { readers[i](buffer); }, "not enough data");
    }
}

}  // namespace
}  // namespace klhelper
