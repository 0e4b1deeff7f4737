#include "core/master/MasterResponse.h"

namespace klhelper
{
namespace
{

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    for (std::size_t at = text.find(from); at != std::wstring::npos;
         at = text.find(from, at + to.size()))
    {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

void MasterResponse::SetText(std::wstring text)
{
    m_text = std::move(text);
    m_fields.clear();
}

void MasterResponse::SetData(const std::uint8_t* bytes, std::uint32_t length)
{
    if (bytes == nullptr || length == 0)
    {
        m_data.clear();
        return;
    }
    m_data.assign(bytes, bytes + length);
}

std::wstring MasterResponse::GetField(std::uint32_t index)
{
    if (m_fields.empty())
    {
        SplitFields();
    }
    if (index == 0 || index > m_fields.size())
    {
        return std::wstring();
    }
    return m_fields[index - 1];
}

void MasterResponse::SplitFields()
{
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t separator = m_text.find(L'_', start);
        m_fields.push_back(m_text.substr(start, separator - start));
        if (separator == std::wstring::npos)
        {
            break;
        }
        start = separator + 1;
    }
    for (std::wstring& field : m_fields)
    {
        ReplaceAll(field, L"@-@", L"_");
    }
}

}  // namespace klhelper
