#include "core/text/TextConversion.h"

#include <algorithm>
#include <boost/locale/encoding_utf.hpp>
#include <boost/locale/utf.hpp>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

namespace klhelper
{
namespace
{

namespace conv = boost::locale::conv;
namespace utf = boost::locale::utf;

// Whether every unit of the text is ASCII, which is the same units in every
// one of the forms here. Most texts are (log lines, keys, settings): they are
// copied unit by unit instead of going through the library's decoder and
// encoder, which cost many times more per unit where they are not optimised
// (the sanitized test build, where the conversions were a few percent of an
// instance's time). Plain loops, which stay cheap where nothing is inlined.
template <typename CharIn>
bool IsAscii(const CharIn* begin, const CharIn* end)
{
    for (const CharIn* unit = begin; unit != end; ++unit)
    {
        if (static_cast<std::make_unsigned_t<CharIn>>(*unit) >= 0x80)
        {
            return false;
        }
    }
    return true;
}

template <typename CharOut, typename CharIn>
std::basic_string<CharOut> CopyAscii(const CharIn* begin, const CharIn* end)
{
    std::basic_string<CharOut> out(static_cast<std::size_t>(end - begin), CharOut{});
    CharOut* copy = out.data();
    for (const CharIn* unit = begin; unit != end; ++unit)
    {
        *copy++ = static_cast<CharOut>(*unit);
    }
    return out;
}

// The library's encoder from wide text, dropping what is no character.
template <typename CharOut>
std::basic_string<CharOut> EncodeWide(const std::wstring& text)
{
    const wchar_t* begin = text.data();
    const wchar_t* end = begin + text.size();
    if (IsAscii(begin, end))
    {
        return CopyAscii<CharOut>(begin, end);
    }
    return conv::utf_to_utf<CharOut>(text, conv::skip);
}

// The library's decoder, one sequence at a time, dropping what is invalid.
// conv::utf_to_utf with conv::skip would drop the unit that ended a broken
// sequence as well (the 'A' of "\xe2A", the unit after a lone high
// surrogate); here the reading goes on right after the sequence's first unit.
template <typename CharOut, typename CharIn>
std::basic_string<CharOut> DecodeDroppingInvalid(const CharIn* begin, const CharIn* end)
{
    if (IsAscii(begin, end))
    {
        return CopyAscii<CharOut>(begin, end);
    }
    std::basic_string<CharOut> out;
    out.reserve(static_cast<std::size_t>(end - begin));
    auto sink = std::back_inserter(out);
    while (begin != end)
    {
        const CharIn* next = begin;
        const utf::code_point c = utf::utf_traits<CharIn>::decode(next, end);
        if (c == utf::illegal || c == utf::incomplete)
        {
            ++begin;
            continue;
        }
        utf::utf_traits<CharOut>::encode(c, sink);
        begin = next;
    }
    return out;
}

}  // namespace

bool IsUnicodeScalarValue(std::uint32_t codePoint)
{
    return codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

std::string WStringToUtf8(const std::wstring& text)
{
    return EncodeWide<char>(text);
}

std::string ToUtf8(const std::wstring& text)
{
    return WStringToUtf8(text);
}

std::wstring Utf8ToWString(const std::string& text)
{
    return DecodeDroppingInvalid<wchar_t>(text.data(), text.data() + text.size());
}

std::string WStringToUtf8CF(const std::wstring& text)
{
    std::wstring substituted = text;
    for (wchar_t& character : substituted)
    {
        if (!IsUnicodeScalarValue(static_cast<std::uint32_t>(character)))
        {
            character = L'?';
        }
    }
    return EncodeWide<char>(substituted);
}

std::wstring Utf8ToWStringCF(const char* text)
{
    if (text == nullptr)
    {
        return std::wstring();
    }
    try
    {
        return conv::utf_to_utf<wchar_t>(text, text + std::strlen(text), conv::stop);
    }
    catch (const conv::conversion_error&)
    {
        return std::wstring();
    }
}

std::u16string Utf8ToUtf16(const std::string& text)
{
    return DecodeDroppingInvalid<char16_t>(text.data(), text.data() + text.size());
}

std::u16string WStringToUtf16(const std::wstring& text)
{
    return EncodeWide<char16_t>(text);
}

std::wstring Utf16ToWString(const std::u16string& text)
{
    return DecodeDroppingInvalid<wchar_t>(text.data(), text.data() + text.size());
}

void AppendUtf16(const std::wstring& text, std::string& out)
{
    for (const char16_t unit : WStringToUtf16(text))
    {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
}

ByteArrayTuple WStringToUtf16Tuple(const std::wstring& text, bool withTerminator)
{
    std::string bytes;
    bytes.reserve(text.size() * 2 + 2);
    AppendUtf16(text, bytes);
    if (withTerminator)
    {
        bytes.append(2, '\0');
    }
    return ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::uint32_t CombineSurrogatePair(std::uint32_t high, std::uint32_t low)
{
    if (high < 0xD800 || high > 0xDBFF || low < 0xDC00 || low > 0xDFFF)
    {
        return 0;
    }
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

std::wstring Utf16ToWString(const std::uint8_t* bytes, std::size_t byteLength, bool hasTerminator)
{
    std::wstring out;
    if (bytes == nullptr)
    {
        return out;
    }
    std::size_t units = byteLength / 2;
    if (hasTerminator)
    {
        if (byteLength < 2)
        {
            return out;
        }
        units -= 1;
    }
    // Bytes are read one at a time, so alignment of the source does not matter.
    std::u16string utf16(units, u'\0');
    for (std::size_t i = 0; i < units; ++i)
    {
        utf16[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return Utf16ToWString(utf16);
}

std::wstring Utf16TupleToWString(const ByteArrayTuple& tuple, bool hasTerminator)
{
    return Utf16ToWString(tuple.Data(), tuple.length, hasTerminator);
}

std::string TupleToString(const ByteArrayTuple& tuple)
{
    if (tuple.length == 0 || !tuple.data)
    {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(tuple.Data()), tuple.length);
}

std::uint16_t* WStringToUtf16Units(const std::wstring& text)
{
    auto* units = new std::uint16_t[text.size() + 1];
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        units[i] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(text[i]) & 0xFFFF);
    }
    units[text.size()] = 0;
    return units;
}

std::wstring Utf16UnitsToWString(const std::uint16_t* units, std::size_t count)
{
    std::wstring out;
    if (units == nullptr)
    {
        return out;
    }
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        out.push_back(static_cast<wchar_t>(units[i]));
    }
    return out;
}

std::wstring IntToString(std::int32_t value)
{
    return std::to_wstring(value);
}

std::wstring ZeroPadded(std::int64_t value, std::size_t width)
{
    // The magnitude as unsigned: the smallest 64-bit value has no positive
    // counterpart.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::wstring digits = std::to_wstring(magnitude);
    if (digits.size() < width)
    {
        digits.insert(0, width - digits.size(), L'0');
    }
    return value < 0 ? L"-" + digits : digits;
}

std::int32_t StringToInt(const std::wstring& text, std::int32_t defaultValue)
{
    if (text.empty())
    {
        return defaultValue;
    }
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == L'+' || text[0] == L'-')
    {
        negative = text[0] == L'-';
        i = 1;
    }
    if (i == text.size())
    {
        return defaultValue;
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i)
    {
        const wchar_t c = text[i];
        if (c < L'0' || c > L'9')
        {
            return defaultValue;
        }
        value = value * 10 + (c - L'0');
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
        {
            return defaultValue;
        }
    }
    if (negative)
    {
        value = -value;
    }
    if (value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min())
    {
        return defaultValue;
    }
    return static_cast<std::int32_t>(value);
}

std::wstring StreamToString(const std::wostringstream& stream)
{
    return stream.str();
}

}  // namespace klhelper
