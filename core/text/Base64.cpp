#include "core/text/Base64.h"

#include "core/text/TextConversion.h"

namespace klhelper
{
namespace
{

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet position of the character, or -1 when it is not in it.
int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z')
    {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z')
    {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9')
    {
        return c - '0' + 52;
    }
    if (c == '+')
    {
        return 62;
    }
    if (c == '/')
    {
        return 63;
    }
    return -1;
}

}  // namespace

bool IsBase64Character(char c)
{
    return SextetOf(c) >= 0;
}

std::string Base64Encode(const std::uint8_t* bytes, std::size_t length)
{
    std::string out;
    if (bytes == nullptr || length == 0)
    {
        return out;
    }
    out.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3)
    {
        const std::size_t groupLength = length - i < 3 ? length - i : 3;
        const std::uint32_t b0 = bytes[i];
        const std::uint32_t b1 = groupLength > 1 ? bytes[i + 1] : 0;
        const std::uint32_t b2 = groupLength > 2 ? bytes[i + 2] : 0;
        const std::uint32_t group = (b0 << 16) | (b1 << 8) | b2;
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += groupLength > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out += groupLength > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    return out;
}

std::string Base64Decode(const std::string& text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t group = 0;
    int groupLength = 0;
    for (char c : text)
    {
        const int sextet = SextetOf(c);
        if (sextet < 0)
        {
            break;  // '=' or a character outside the alphabet ends the data
        }
        group = (group << 6) | static_cast<std::uint32_t>(sextet);
        if (++groupLength == 4)
        {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            groupLength = 0;
        }
    }
    if (groupLength == 2)
    {
        out += static_cast<char>((group >> 4) & 0xFF);
    }
    else if (groupLength == 3)
    {
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}

std::wstring Base64Encode(const ByteArrayTuple& bytes)
{
    const std::string encoded = Base64Encode(bytes.Data(), bytes.Data() ? bytes.Length() : 0);
    return std::wstring(encoded.begin(), encoded.end());
}

ByteArrayTuple Base64Decode(const std::wstring& text)
{
    const std::string decoded = Base64Decode(WStringToUtf8(text));
    if (decoded.empty())
    {
        return ByteArrayTuple();
    }
    return ByteArrayTuple::Copy(decoded.data(), static_cast<std::uint32_t>(decoded.size()));
}

}  // namespace klhelper
