#include "core/master/MasterCommand.h"

#include <algorithm>
#include <locale>

#include "core/text/Base64.h"

namespace klhelper
{

void MasterCommand::AddParam(const std::wstring& name, const std::wstring& value, bool overwrite)
{
    std::wstring key = name;
    const std::locale locale;
    for (wchar_t& c : key)
    {
        c = std::tolower(c, locale);
    }
    if (!overwrite && m_parameters.count(key) != 0)
    {
        return;
    }
    // "&" separates the pairs, so a value must not contain one.
    std::wstring stored = value;
    std::replace(stored.begin(), stored.end(), L'&', L'_');
    m_parameters[key] = std::move(stored);
    m_changed = true;
}

void MasterCommand::AddParam(const std::wstring& name, int value)
{
    AddParam(name, std::to_wstring(value), false);
}

void MasterCommand::AddParam(const std::wstring& name, const ByteArrayTuple& bytes)
{
    AddParam(name, Base64Encode(bytes), false);
}

const std::wstring& MasterCommand::ToString() const
{
    if (!m_changed)
    {
        return m_text;
    }
    std::wstring text;
    for (const auto& [name, value] : m_parameters)
    {
        if (!text.empty())
        {
            text += L'&';
        }
        text += name;
        text += L'=';
        text += value;
    }
    m_text = std::move(text);
    m_changed = false;
    return m_text;
}

std::wstring MasterCommand::ParameterNames() const
{
    std::wstring names;
    for (const auto& parameter : m_parameters)
    {
        if (!names.empty())
        {
            names += L'&';
        }
        names += parameter.first;
    }
    return names;
}

void MasterCommand::SetBinaryData(const std::uint8_t* bytes, std::uint32_t length)
{
    if (bytes == nullptr || length == 0)
    {
        m_binary.clear();
        return;
    }
    m_binary.assign(bytes, bytes + length);
}

}  // namespace klhelper
