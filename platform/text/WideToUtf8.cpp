#include "platform/text/WideToUtf8.h"

#include <cstdint>

namespace klplatform
{

std::string WideToUtf8(const std::wstring& text)
{
    std::string encoded;
    encoded.reserve(text.size());
    for (const wchar_t character : text)
    {
        auto code = static_cast<std::uint32_t>(character);
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        {
            code = 0xFFFD;
        }
        if (code < 0x80)
        {
            encoded += static_cast<char>(code);
        }
        else if (code < 0x800)
        {
            encoded += static_cast<char>(0xC0 | (code >> 6));
            encoded += static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            encoded += static_cast<char>(0xE0 | (code >> 12));
            encoded += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            encoded += static_cast<char>(0x80 | (code & 0x3F));
        }
        else
        {
            encoded += static_cast<char>(0xF0 | (code >> 18));
            encoded += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            encoded += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            encoded += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return encoded;
}

}  // namespace klplatform
