#include "core/text/JsonEscape.h"

#include <cstdint>

#include "core/text/HexText.h"

namespace klhelper
{

std::wstring EscapeJsonString(const std::wstring& text, bool quote)
{
    std::wstring escaped;
    escaped.reserve(text.size() + 2);
    if (quote)
    {
        escaped += L'"';
    }
    for (const wchar_t character : text)
    {
        switch (character)
        {
            case L'\b':
                escaped += L"\\b";
                break;
            case L'\t':
                escaped += L"\\t";
                break;
            case L'\n':
                escaped += L"\\n";
                break;
            case L'\f':
                escaped += L"\\f";
                break;
            case L'\r':
                escaped += L"\\r";
                break;
            case L'"':
                escaped += L"\\\"";
                break;
            case L'/':
                escaped += L"\\/";
                break;
            case L'\\':
                escaped += L"\\\\";
                break;
            default:
                if (static_cast<std::uint32_t>(character) < 0x20)
                {
                    escaped += L"\\u00";
                    AppendHexByte(escaped, static_cast<std::uint8_t>(character));
                }
                else
                {
                    escaped += character;
                }
                break;
        }
    }
    if (quote)
    {
        escaped += L'"';
    }
    return escaped;
}

}  // namespace klhelper
