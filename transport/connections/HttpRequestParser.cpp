#include "transport/connections/HttpRequestParser.h"

#include <algorithm>
#include <array>

namespace klasiolib
{
namespace
{

constexpr std::uint8_t kHeadCr = '\r';
constexpr std::uint8_t kHeadLf = '\n';

bool IsHeadBlank(std::uint8_t byte)
{
    return byte == ' ' || byte == '\t';
}

bool IsHeadDigit(std::uint8_t byte)
{
    return byte >= '0' && byte <= '9';
}

// The byte classes of a head, one table each, so that the runs below read
// a byte with one look-up.
using ByteClass = std::array<bool, 256>;

// Printable ASCII other than the separators of a token.
constexpr ByteClass MakeTokenBytes()
{
    ByteClass bytes{};
    for (int byte = 33; byte <= 126; ++byte)
    {
        bytes[byte] = true;
    }
    for (const char separator : "()<>,;:\\\"/[]?={}@")
    {
        bytes[static_cast<unsigned char>(separator)] = false;
    }
    return bytes;
}

// Printable ASCII or any byte above 127.
constexpr ByteClass MakeTextBytes()
{
    ByteClass bytes{};
    for (int byte = 33; byte < 256; ++byte)
    {
        bytes[byte] = byte != 127;
    }
    return bytes;
}

// Anything but DEL and a control byte other than the tab.
constexpr ByteClass MakeValueBytes()
{
    ByteClass bytes{};
    for (int byte = 32; byte < 256; ++byte)
    {
        bytes[byte] = byte != 127;
    }
    bytes['\t'] = true;
    return bytes;
}

constexpr ByteClass kTokenBytes = MakeTokenBytes();
constexpr ByteClass kTextBytes = MakeTextBytes();
constexpr ByteClass kValueBytes = MakeValueBytes();

bool IsHeadTokenByte(std::uint8_t byte)
{
    return kTokenBytes[byte];
}

bool IsHeadTextByte(std::uint8_t byte)
{
    return kTextBytes[byte];
}

bool IsHeadValueByte(std::uint8_t byte)
{
    return kValueBytes[byte];
}

}  // namespace

void HttpRequestParser::Reset()
{
    *this = HttpRequestParser();
}

HttpRequestParser::ParseOutcome HttpRequestParser::Parse(HttpRequestHead& head,
                                                         const std::uint8_t* data, std::size_t size)
{
    std::size_t i = 0;
    while (i < size)
    {
        const std::size_t run = AppendRun(head, data + i, size - i);
        if (run != 0)
        {
            i += run;
            continue;
        }
        const Result result = Consume(head, data[i]);
        ++i;
        if (result != Result::NeedMore)
        {
            return {result, i};
        }
    }
    return {Result::NeedMore, size};
}

std::size_t HttpRequestParser::AppendRun(HttpRequestHead& head, const std::uint8_t* data,
                                         std::size_t size)
{
    // A URI byte is a text byte (never blank); ':' is no token byte.
    std::string* target = nullptr;
    const ByteClass* takes = nullptr;
    switch (m_state)
    {
        case Uri:
            target = &head.uri;
            takes = &kTextBytes;
            break;
        case FieldName:
            target = &head.fields.back().name;
            takes = &kTokenBytes;
            break;
        case FieldValue:
            target = &head.fields.back().value;
            takes = &kValueBytes;
            break;
        default:
            return 0;
    }
    // Up to the bounds: the byte that would pass one goes through Consume,
    // which refuses it. None of these bytes ends a line.
    const std::size_t room =
        std::min({size, kMaxHeadBytes - m_headBytes, kMaxLineBytes - m_lineBytes});
    std::size_t count = 0;
    while (count < room && (*takes)[data[count]])
    {
        ++count;
    }
    target->append(reinterpret_cast<const char*>(data), count);
    m_headBytes += count;
    m_lineBytes += count;
    return count;
}

HttpRequestParser::Result HttpRequestParser::Consume(HttpRequestHead& head, std::uint8_t byte)
{
    if (++m_headBytes > kMaxHeadBytes)
    {
        return Result::Bad;
    }
    if (byte == kHeadLf)
    {
        m_lineBytes = 0;
    }
    else if (++m_lineBytes > kMaxLineBytes)
    {
        return Result::Bad;
    }
    return Step(head, byte);
}

bool HttpRequestParser::AddVersionDigit(std::int32_t& number, std::uint8_t byte)
{
    if (++m_versionDigits > kMaxVersionDigits)
    {
        return false;
    }
    number = number * 10 + (byte - '0');
    return true;
}

HttpRequestParser::Result HttpRequestParser::Step(HttpRequestHead& head, std::uint8_t byte)
{
    switch (m_state)
    {
        case BeforeMethod:
        case Method:
        case BeforeUri:
        case Uri:
        case BeforeVersion:
            return StepRequestLine(head, byte);
        case VersionH:
        case VersionT1:
        case VersionT2:
        case VersionP:
        case MajorFirstDigit:
        case Major:
        case MinorFirstDigit:
        case Minor:
            return StepVersion(head, byte);
        case LineStart:
        case Continuation:
            return StepLineStart(head, byte);
        case FieldName:
        case AfterColon:
        case FieldValue:
            return StepField(head, byte);
    }
    return Result::Bad;
}

// The method, the URI and the blanks before the version.
HttpRequestParser::Result HttpRequestParser::StepRequestLine(HttpRequestHead& head,
                                                             std::uint8_t byte)
{
    switch (m_state)
    {
        case BeforeMethod:
            if (byte == kHeadCr || byte == kHeadLf || IsHeadBlank(byte))
            {
                return Result::NeedMore;
            }
            if (IsHeadTokenByte(byte))
            {
                head.method.push_back(static_cast<char>(byte));
                m_state = Method;
                return Result::NeedMore;
            }
            return Result::Bad;
        case Method:
            if (IsHeadBlank(byte))
            {
                m_state = BeforeUri;
                return Result::NeedMore;
            }
            if (IsHeadTokenByte(byte))
            {
                head.method.push_back(static_cast<char>(byte));
                return Result::NeedMore;
            }
            return Result::Bad;
        case BeforeUri:
        case Uri:
            if (IsHeadBlank(byte))
            {
                if (m_state == Uri)
                {
                    m_state = BeforeVersion;
                }
                return Result::NeedMore;
            }
            if (IsHeadTextByte(byte))
            {
                head.uri.push_back(static_cast<char>(byte));
                m_state = Uri;
                return Result::NeedMore;
            }
            return Result::Bad;
        case BeforeVersion:
            if (IsHeadBlank(byte))
            {
                return Result::NeedMore;
            }
            if (byte == 'H')
            {
                m_state = VersionH;
                return Result::NeedMore;
            }
            return Result::Bad;
        default:
            break;
    }
    return Result::Bad;
}

// "HTTP/" and the version numbers up to the end of the request line.
HttpRequestParser::Result HttpRequestParser::StepVersion(HttpRequestHead& head, std::uint8_t byte)
{
    switch (m_state)
    {
        case VersionH:
        case VersionT1:
        case VersionT2:
        {
            static const char kRest[] = "TTP";
            if (byte != static_cast<std::uint8_t>(kRest[m_state - VersionH]))
            {
                return Result::Bad;
            }
            m_state = static_cast<State>(m_state + 1);
            return Result::NeedMore;
        }
        case VersionP:
            if (byte != '/')
            {
                return Result::Bad;
            }
            head.versionMajor = 0;
            head.versionMinor = 0;
            m_versionDigits = 0;
            m_state = MajorFirstDigit;
            return Result::NeedMore;
        case MajorFirstDigit:
        case Major:
            if (m_state == Major && byte == '.')
            {
                m_versionDigits = 0;
                m_state = MinorFirstDigit;
                return Result::NeedMore;
            }
            if (IsHeadDigit(byte) && AddVersionDigit(head.versionMajor, byte))
            {
                m_state = Major;
                return Result::NeedMore;
            }
            return Result::Bad;
        case MinorFirstDigit:
            if (IsHeadDigit(byte) && AddVersionDigit(head.versionMinor, byte))
            {
                m_state = Minor;
                return Result::NeedMore;
            }
            return Result::Bad;
        case Minor:
            if (IsHeadBlank(byte) || byte == kHeadCr)
            {
                return Result::NeedMore;
            }
            if (byte == kHeadLf)
            {
                m_state = LineStart;
                return Result::NeedMore;
            }
            if (IsHeadDigit(byte) && AddVersionDigit(head.versionMinor, byte))
            {
                return Result::NeedMore;
            }
            return Result::Bad;
        default:
            break;
    }
    return Result::Bad;
}

// The start of a header line: the blank line that ends the head, a folded
// continuation, or the first byte of a new field.
HttpRequestParser::Result HttpRequestParser::StepLineStart(HttpRequestHead& head, std::uint8_t byte)
{
    switch (m_state)
    {
        case LineStart:
            if (byte == kHeadCr)
            {
                return Result::NeedMore;
            }
            if (byte == kHeadLf)
            {
                return Result::Complete;
            }
            if (IsHeadBlank(byte) && !head.fields.empty())
            {
                m_state = Continuation;
                return Result::NeedMore;
            }
            if (IsHeadTokenByte(byte) && head.fields.size() < kMaxFields)
            {
                head.fields.push_back(HttpHeaderField{std::string(1, static_cast<char>(byte)), {}});
                m_state = FieldName;
                return Result::NeedMore;
            }
            return Result::Bad;
        case Continuation:
            if (IsHeadBlank(byte) || byte == kHeadCr)
            {
                return Result::NeedMore;
            }
            if (byte == kHeadLf)
            {
                m_state = LineStart;
                return Result::NeedMore;
            }
            if (IsHeadTextByte(byte))
            {
                head.fields.back().value.push_back(static_cast<char>(byte));
                m_state = FieldValue;
                return Result::NeedMore;
            }
            return Result::Bad;
        default:
            break;
    }
    return Result::Bad;
}

// A field's name, the colon and its value.
HttpRequestParser::Result HttpRequestParser::StepField(HttpRequestHead& head, std::uint8_t byte)
{
    switch (m_state)
    {
        case FieldName:
            if (byte == ':')
            {
                m_state = AfterColon;
                return Result::NeedMore;
            }
            if (IsHeadTokenByte(byte))
            {
                head.fields.back().name.push_back(static_cast<char>(byte));
                return Result::NeedMore;
            }
            return Result::Bad;
        case AfterColon:
            if (IsHeadBlank(byte) || byte == kHeadCr)
            {
                // One blank (or a CR) after the colon is dropped.
                m_state = FieldValue;
                return Result::NeedMore;
            }
            if (byte == kHeadLf)
            {
                m_state = LineStart;
                return Result::NeedMore;
            }
            if (IsHeadValueByte(byte))
            {
                head.fields.back().value.push_back(static_cast<char>(byte));
                m_state = FieldValue;
                return Result::NeedMore;
            }
            return Result::Bad;
        case FieldValue:
            if (byte == kHeadCr)
            {
                return Result::NeedMore;
            }
            if (byte == kHeadLf)
            {
                m_state = LineStart;
                return Result::NeedMore;
            }
            if (IsHeadValueByte(byte))
            {
                head.fields.back().value.push_back(static_cast<char>(byte));
                return Result::NeedMore;
            }
            return Result::Bad;
        default:
            break;
    }
    return Result::Bad;
}

}  // namespace klasiolib
