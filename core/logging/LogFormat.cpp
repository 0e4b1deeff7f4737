#include "core/logging/LogFormat.h"

#include <cstring>
#include <cwchar>

#include "core/text/TextConversion.h"

namespace klhelper
{

std::wstring LogFormat::ToText(const std::string& value)
{
    return Utf8ToWString(value);
}

std::wstring LogFormat::ToText(const char* value)
{
    return value ? Utf8ToWString(value) : std::wstring();
}

std::wstring LogFormat::ToText(double value)
{
    // The "%g" form, as a default-formatted stream writes it.
    wchar_t text[64];
    const int length = std::swprintf(text, sizeof text / sizeof text[0], L"%g", value);
    return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

std::wstring LogFormat::Str() const
{
    std::wstring out;
    out.reserve(m_format.size() + 16 * m_arguments.size());
    const std::size_t n = m_format.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const wchar_t c = m_format[i];
        if (c != L'%')
        {
            out.push_back(c);
            continue;
        }
        if (i + 1 < n && m_format[i + 1] == L'%')
        {
            out.push_back(L'%');
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t number = 0;
        while (j < n && m_format[j] >= L'0' && m_format[j] <= L'9' && number < 100000)
        {
            number = number * 10 + static_cast<std::size_t>(m_format[j] - L'0');
            ++j;
        }
        if (j > i + 1 && j < n && m_format[j] == L'%')
        {
            if (number >= 1 && number <= m_arguments.size())
            {
                out += m_arguments[number - 1];
            }
            i = j;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace klhelper
