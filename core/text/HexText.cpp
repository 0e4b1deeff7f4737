#include "core/text/HexText.h"

#include <algorithm>

namespace klhelper
{
namespace
{

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr std::size_t kRowLength = 16;

wchar_t Printable(std::uint8_t byte)
{
    return byte >= 32 && byte <= 127 ? static_cast<wchar_t>(byte) : L'.';
}

}  // namespace

char HexDigit(unsigned value, bool upperCase)
{
    return (upperCase ? kUpperDigits : kLowerDigits)[value & 0x0F];
}

int HexDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
    {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f')
    {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F')
    {
        return c - L'A' + 10;
    }
    return -1;
}

void AppendHexByte(std::wstring& text, std::uint8_t byte)
{
    text += HexDigit(byte >> 4);
    text += HexDigit(byte);
}

std::wstring HexDigits(std::uint64_t value, std::size_t minimumDigits)
{
    std::wstring digits;
    do
    {
        digits.insert(digits.begin(), HexDigit(static_cast<unsigned>(value)));
        value >>= 4;
    } while (value != 0);
    if (digits.size() < minimumDigits)
    {
        digits.insert(0, minimumDigits - digits.size(), L'0');
    }
    return digits;
}

std::wstring BytesToHexString(const std::uint8_t* bytes, std::size_t count, bool reverse)
{
    std::wstring text = L"0x";
    if (bytes == nullptr)
    {
        return text;
    }
    text.reserve(2 + 2 * count);
    for (std::size_t i = 0; i < count; ++i)
    {
        AppendHexByte(text, bytes[reverse ? count - 1 - i : i]);
    }
    return text;
}

std::wstring HexDump(const std::uint8_t* bytes, std::size_t count)
{
    std::wstring text;
    if (bytes == nullptr)
    {
        return text;
    }
    for (std::size_t rowStart = 0; rowStart < count; rowStart += kRowLength)
    {
        const std::size_t rowLength = std::min(kRowLength, count - rowStart);
        text += HexDigits(rowStart, 4);
        text += L"  ";
        for (std::size_t i = 0; i < rowLength; ++i)
        {
            AppendHexByte(text, bytes[rowStart + i]);
            text += L' ';
        }
        text.append(3 * (kRowLength - rowLength) + 10, L' ');
        for (std::size_t i = 0; i < rowLength; ++i)
        {
            text += Printable(bytes[rowStart + i]);
        }
        text += L'\n';
    }
    return text;
}

}  // namespace klhelper
