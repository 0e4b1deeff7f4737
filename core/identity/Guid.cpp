#include "core/identity/Guid.h"

#include <algorithm>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <cstring>
#include <stdexcept>

#include "core/text/HexText.h"
#include "core/text/TextConversion.h"

namespace klhelper
{

bool Guid::IsNull() const
{
    return std::all_of(std::begin(bytes), std::end(bytes), [](std::uint8_t b) { return b == 0; });
}

bool operator==(const Guid& left, const Guid& right)
{
    return std::memcmp(left.bytes, right.bytes, sizeof left.bytes) == 0;
}

bool operator!=(const Guid& left, const Guid& right)
{
    return !(left == right);
}

Guid CreateGuid()
{
    // A Mersenne twister seeded from the system's random source; the
    // generator sets the version-4 nibble and the RFC 4122 variant bits.
    boost::uuids::random_generator_mt19937 generator;
    const boost::uuids::uuid uuid = generator();
    Guid guid;
    std::copy(uuid.begin(), uuid.end(), guid.bytes);
    return guid;
}

std::wstring GuidToString(const Guid& guid, int format)
{
    std::wstring text;
    text.reserve(38);
    if (format == GuidFormatBraces)
    {
        text += L'{';
    }
    for (int i = 0; i < 16; ++i)
    {
        AppendHexByte(text, guid.bytes[i]);
        if (format != GuidFormatDigitsOnly && (i == 3 || i == 5 || i == 7 || i == 9))
        {
            text += L'-';
        }
    }
    if (format == GuidFormatBraces)
    {
        text += L'}';
    }
    return text;
}

std::wstring CreateGuidString(int format)
{
    return GuidToString(CreateGuid(), format);
}

std::string CreateGuidStringUtf8(int format)
{
    return WStringToUtf8(CreateGuidString(format));
}

Guid StringToGuid(const std::wstring& text)
{
    // The parser reads narrow characters; a GUID text is ASCII, so anything
    // else is rejected here rather than narrowed by the locale.
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text)
    {
        if (c <= 0 || c > 0x7F)
        {
            return Guid();
        }
        narrow += static_cast<char>(c);
    }
    try
    {
        const boost::uuids::uuid uuid = boost::uuids::string_generator()(narrow);
        Guid guid;
        std::copy(uuid.begin(), uuid.end(), guid.bytes);
        return guid;
    }
    catch (const std::runtime_error&)
    {
        return Guid();
    }
}

}  // namespace klhelper
