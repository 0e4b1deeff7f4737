#include "core/text/TextConversion.h"

#include <cstring>
#include <limits>
#include <vector>

#include "platform/machine/Utf8Validation.h"

namespace klhelper
{
namespace
{

void AppendUtf8(std::uint32_t c, std::string& out)
{
    if (c < 0x80)
    {
        out.push_back(static_cast<char>(c));
    }
    else if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string EncodeUtf8(const std::wstring& text, bool substitute)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text)
    {
        const auto c = static_cast<std::uint32_t>(wc);
        if (IsUnicodeScalarValue(c))
        {
            AppendUtf8(c, out);
        }
        else if (substitute)
        {
            out.push_back('?');
        }
    }
    return out;
}

// Decodes UTF-8; returns false at the first invalid sequence when `strict`,
// otherwise skips invalid bytes one at a time.
bool DecodeUtf8(const char* s, std::size_t n, bool strict, std::wstring& out)
{
    std::size_t i = 0;
    while (i < n)
    {
        std::uint32_t c = 0;
        const std::size_t sequence = klplatform::DecodeUtf8Sequence(s + i, n - i, c);
        if (sequence == 0)
        {
            if (strict)
            {
                return false;
            }
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        i += sequence;
    }
    return true;
}

template <typename UnitSink>
void EncodeUtf16(const std::wstring& text, UnitSink&& sink)
{
    for (wchar_t wc : text)
    {
        const auto c = static_cast<std::uint32_t>(wc);
        if (!IsUnicodeScalarValue(c))
        {
            continue;
        }
        if (c < 0x10000)
        {
            sink(static_cast<std::uint16_t>(c));
        }
        else
        {
            const std::uint32_t v = c - 0x10000;
            sink(static_cast<std::uint16_t>(0xD800 | (v >> 10)));
            sink(static_cast<std::uint16_t>(0xDC00 | (v & 0x3FF)));
        }
    }
}

}  // namespace

bool IsUnicodeScalarValue(std::uint32_t codePoint)
{
    return codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

std::string WStringToUtf8(const std::wstring& text)
{
    return EncodeUtf8(text, false);
}

std::string ToUtf8(const std::wstring& text)
{
    return EncodeUtf8(text, false);
}

std::wstring Utf8ToWString(const std::string& text)
{
    std::wstring out;
    DecodeUtf8(text.data(), text.size(), false, out);
    return out;
}

std::string WStringToUtf8CF(const std::wstring& text)
{
    return EncodeUtf8(text, true);
}

std::wstring Utf8ToWStringCF(const char* text)
{
    std::wstring out;
    if (text == nullptr)
    {
        return out;
    }
    if (!DecodeUtf8(text, std::strlen(text), true, out))
    {
        out.clear();
    }
    return out;
}

void AppendUtf16(const std::wstring& text, std::string& out)
{
    EncodeUtf16(text,
                [&out](std::uint16_t unit)
                {
                    out.push_back(static_cast<char>(unit & 0xFF));
                    out.push_back(static_cast<char>(unit >> 8));
                });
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
    out.reserve(units);
    // Bytes are read one at a time, so alignment of the source does not matter.
    for (std::size_t i = 0; i < units; ++i)
    {
        const std::uint32_t unit =
            bytes[2 * i] | (static_cast<std::uint32_t>(bytes[2 * i + 1]) << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units)
        {
            const std::uint32_t next =
                bytes[2 * i + 2] | (static_cast<std::uint32_t>(bytes[2 * i + 3]) << 8);
            if (const std::uint32_t pair = CombineSurrogatePair(unit, next))
            {
                out.push_back(static_cast<wchar_t>(pair));
                ++i;
                continue;
            }
        }
        if (IsUnicodeScalarValue(unit))
        {
            out.push_back(static_cast<wchar_t>(unit));
        }
        // else an unpaired surrogate, dropped
    }
    return out;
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
