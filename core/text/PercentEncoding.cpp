#include "core/text/PercentEncoding.h"

#include <cstring>

#include "core/text/HexText.h"

namespace klhelper
{
namespace
{

bool IsAsciiLetter(unsigned code)
{
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
}

// The byte of the escape at `position` of the text, or -1 when no complete
// escape starts there.
int EscapedByteAt(const std::string& text, std::size_t position)
{
    if (text[position] != '%' || position + 2 >= text.size())
    {
        return -1;
    }
    const int high = HexDigitValue(static_cast<unsigned char>(text[position + 1]));
    const int low = HexDigitValue(static_cast<unsigned char>(text[position + 2]));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Decodes the text; with `strict`, false at the first "%" that starts no
// complete escape or one of a zero byte.
bool Decode(const std::string& text, bool strict, std::string& decoded)
{
    decoded.clear();
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const int escaped = text[i] == '%' ? EscapedByteAt(text, i) : -1;
        if (escaped > 0 || (escaped == 0 && !strict))
        {
            decoded.push_back(static_cast<char>(escaped));
            i += 2;
        }
        else if (text[i] == '%' && strict)
        {
            return false;
        }
        else
        {
            decoded.push_back(text[i]);
        }
    }
    return true;
}

}  // namespace

bool IsAsciiAlphanumericOr(unsigned code, const char* marks)
{
    return IsAsciiLetter(code) || (code >= '0' && code <= '9') ||
           (code != 0 && code < 0x80 && std::strchr(marks, static_cast<char>(code)) != nullptr);
}

bool IsUrlCharacter(unsigned char byte)
{
    return IsAsciiAlphanumericOr(byte, kUrlMarks);
}

std::string PercentEncode(const std::string& bytes, const char* keptMarks)
{
    std::string escaped;
    escaped.reserve(bytes.size());
    for (const char c : bytes)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (IsAsciiAlphanumericOr(byte, keptMarks))
        {
            escaped.push_back(c);
        }
        else
        {
            escaped.push_back('%');
            escaped.push_back(HexDigit(byte >> 4, true));
            escaped.push_back(HexDigit(byte, true));
        }
    }
    return escaped;
}

bool IsUrlText(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%')
        {
            if (EscapedByteAt(text, i) < 0)
            {
                return false;
            }
            i += 2;
        }
        else if (!IsUrlCharacter(static_cast<unsigned char>(text[i])))
        {
            return false;
        }
    }
    return true;
}

std::string UrlScheme(const std::string& text)
{
    if (text.empty() || !IsAsciiLetter(static_cast<unsigned char>(text[0])))
    {
        return std::string();
    }
    for (std::size_t i = 1; i < text.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ':')
        {
            return text.substr(0, i);
        }
        if (!IsAsciiAlphanumericOr(c, "+-."))
        {
            break;
        }
    }
    return std::string();
}

std::string PercentDecode(const std::string& text)
{
    std::string decoded;
    Decode(text, false, decoded);
    return decoded;
}

std::optional<std::string> PercentDecodeStrict(const std::string& text)
{
    std::string decoded;
    if (!Decode(text, true, decoded))
    {
        return std::nullopt;
    }
    return decoded;
}

}  // namespace klhelper
