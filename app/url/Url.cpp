#include "app/url/Url.h"

#include <cstring>

namespace
{

bool IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsHex(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsUrlCharacter(char c)
{
    return IsAlpha(c) || IsDigit(c) || (c != '\0' && std::strchr("-._~:/?#[]@!$&'()*+,;=", c));
}

}  // namespace

std::optional<Url> Url::FromString(const std::string& text)
{
    if (text.empty())
    {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%')
        {
            if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2]))
            {
                return std::nullopt;
            }
            i += 2;
        }
        else if (!IsUrlCharacter(text[i]))
        {
            return std::nullopt;
        }
    }
    return Url(text);
}

std::string Url::Scheme() const
{
    if (m_text.empty() || !IsAlpha(m_text[0]))
    {
        return std::string();
    }
    for (std::size_t i = 1; i < m_text.size(); ++i)
    {
        const char c = m_text[i];
        if (c == ':')
        {
            return m_text.substr(0, i);
        }
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
        {
            break;
        }
    }
    return std::string();
}
