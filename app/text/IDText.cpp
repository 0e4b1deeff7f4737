#include "app/text/IDText.h"

#include <algorithm>
#include <locale>

#include "core/text/TextConversion.h"

namespace klclientbase
{
namespace
{

bool IsSpace(wchar_t c)
{
    return std::isspace(c, std::locale());
}

std::wstring Trim(const std::wstring& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsSpace(text[first]))
    {
        ++first;
    }
    while (last > first && IsSpace(text[last - 1]))
    {
        --last;
    }
    return text.substr(first, last - first);
}

void RemoveAll(std::wstring& text, wchar_t c)
{
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
}

}  // namespace

std::wstring ExtractBetween(const std::wstring& text, const std::wstring& open,
                            const std::wstring& close)
{
    const std::size_t closeAt = text.rfind(close);
    if (closeAt != std::wstring::npos && closeAt > 0)
    {
        const std::size_t openAt = text.rfind(open, closeAt - 1);
        if (openAt != std::wstring::npos && openAt < closeAt)
        {
            return Trim(text.substr(openAt + 1, closeAt - openAt - 1));
        }
    }
    return Trim(text);
}

std::wstring NormalizeIDText(const std::wstring& text)
{
    std::wstring id = ExtractBetween(text, L"(", L")");
    RemoveAll(id, L' ');
    RemoveAll(id, L'\t');
    RemoveAll(id, L'\u00A0');
    return id;
}

int IDValueFromText(const std::wstring& text)
{
    std::wstring id = NormalizeIDText(text);
    id.erase(std::remove_if(id.begin(), id.end(), IsSpace), id.end());
    return klhelper::StringToInt(id, -1);
}

void FormatIDWithSpaces(std::wstring& text)
{
    std::wstring grouped;
    const std::size_t length = text.size();
    for (std::size_t i = 0; i < length; ++i)
    {
        if (i > 0 && (length - i) % 3 == 0)
        {
            grouped.push_back(L' ');
        }
        grouped.push_back(text[i]);
    }
    text.swap(grouped);
}

void FormatID(std::wstring& text, bool group)
{
    if (group)
    {
        FormatIDWithSpaces(text);
    }
}

bool IsMeetingID(const std::wstring& text)
{
    if (text.size() <= 8 || (text[0] != L'm' && text[0] != L'M'))
    {
        return false;
    }
    int digits = 0;
    int dashes = 0;
    for (std::size_t i = 1; i < text.size(); ++i)
    {
        if (text[i] >= L'0' && text[i] <= L'9')
        {
            ++digits;
        }
        else if (text[i] == L'-')
        {
            ++dashes;
        }
        else
        {
            return false;
        }
    }
    return digits >= 8 && digits <= 10 && dashes < 4;
}

}  // namespace klclientbase
