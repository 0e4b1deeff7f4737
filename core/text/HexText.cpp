#include "core/text/HexText.h"

#include <algorithm>

namespace klhelper
{
namespace
{

constexpr wchar_t kDigits[] = L"0123456789abcdef";
constexpr std::size_t kRowLength = 16;

void AppendByte(std::wstring& text, std::uint8_t byte)
{
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
}

void AppendOffset(std::wstring& text, std::size_t offset)
{
    std::wstring digits;
    do
    {
        digits.insert(digits.begin(), kDigits[offset & 0x0F]);
        offset >>= 4;
    } while (offset != 0);
    if (digits.size() < 4)
    {
        digits.insert(0, 4 - digits.size(), L'0');
    }
    text += digits;
}

wchar_t Printable(std::uint8_t byte)
{
    return byte >= 32 && byte <= 127 ? static_cast<wchar_t>(byte) : L'.';
}

}  // namespace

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
        AppendByte(text, bytes[reverse ? count - 1 - i : i]);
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
        AppendOffset(text, rowStart);
        text += L"  ";
        for (std::size_t i = 0; i < rowLength; ++i)
        {
            AppendByte(text, bytes[rowStart + i]);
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
