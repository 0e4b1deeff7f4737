#include "platform/text/ControlCharacterEscape.h"

#include <type_traits>

namespace klplatform
{
namespace
{

template <typename Text>
Text Escaped(const Text& text)
{
    static const char kHex[] = "0123456789abcdef";
    Text escaped;
    escaped.reserve(text.size());
    for (const auto character : text)
    {
        // Unsigned, so that a byte above 0x7f in UTF-8 is no control character.
        const auto code = static_cast<std::make_unsigned_t<typename Text::value_type>>(character);
        if (code >= 0x20 && code != 0x7f)
        {
            escaped += character;
            continue;
        }
        escaped += '\\';
        switch (code)
        {
            case '\n':
                escaped += 'n';
                break;
            case '\r':
                escaped += 'r';
                break;
            case '\t':
                escaped += 't';
                break;
            default:
                escaped += 'x';
                escaped += kHex[code >> 4];
                escaped += kHex[code & 0x0f];
                break;
        }
    }
    return escaped;
}

template <typename Text>
bool HoldsControlCharacter(const Text& text)
{
    for (const auto character : text)
    {
        if (static_cast<std::make_unsigned_t<typename Text::value_type>>(character) < 0x20)
        {
            return true;
        }
    }
    return false;
}

}  // namespace

bool HasControlCharacter(const std::string& name)
{
    return HoldsControlCharacter(name);
}

bool HasControlCharacter(const std::wstring& name)
{
    return HoldsControlCharacter(name);
}

std::string EscapeControlCharacters(const std::string& text)
{
    return Escaped(text);
}

std::wstring EscapeControlCharacters(const std::wstring& text)
{
    return Escaped(text);
}

}  // namespace klplatform
