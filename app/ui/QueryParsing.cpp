#include "app/ui/QueryParsing.h"

#include <cwctype>
#include <limits>
#include <vector>

#include "core/text/PercentEncoding.h"
#include "core/text/TextConversion.h"

namespace klui
{
namespace
{

std::wstring QueryOf(const std::wstring& url)
{
    const std::size_t question = url.find(L'?');
    if (question == std::wstring::npos)
    {
        return std::wstring();
    }
    const std::size_t fragment = url.find(L'#', question + 1);
    return url.substr(question + 1, fragment == std::wstring::npos ? std::wstring::npos
                                                                   : fragment - question - 1);
}

std::vector<std::wstring> SplitQuery(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::wstring::npos;
         at = text.find(separator, start))
    {
        fields.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    fields.push_back(text.substr(start));
    return fields;
}

std::wstring UnescapedQueryPart(const std::wstring& text)
{
    return klhelper::Utf8ToWString(klhelper::PercentDecode(klhelper::WStringToUtf8(text)));
}

bool QueryNameMatches(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t at = 0; at < a.size(); ++at)
    {
        if (std::towlower(static_cast<wint_t>(a[at])) != std::towlower(static_cast<wint_t>(b[at])))
        {
            return false;
        }
    }
    return true;
}

std::int64_t QueryNumberValue(const std::wstring& text)
{
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at])))
    {
        ++at;
    }
    const bool negative = at < text.size() && text[at] == L'-';
    if (at < text.size() && (text[at] == L'-' || text[at] == L'+'))
    {
        ++at;
    }
    constexpr std::int64_t kMaximum = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
    {
        const int digit = static_cast<int>(text[at] - L'0');
        if (value > (kMaximum - digit) / 10)
        {
            return negative ? std::numeric_limits<std::int64_t>::min() : kMaximum;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<std::wstring> StringForQueryParameter(const std::wstring& url,
                                                    const std::wstring& name)
{
    std::optional<std::wstring> value;
    for (const std::wstring& part : SplitQuery(QueryOf(url), L'&'))
    {
        const std::vector<std::wstring> fields = SplitQuery(part, L'=');
        if (fields.size() == 2 && QueryNameMatches(UnescapedQueryPart(fields[0]), name))
        {
            value = UnescapedQueryPart(fields[1]);
        }
    }
    return value;
}

std::optional<std::int64_t> NumberForQueryParameter(const std::wstring& url,
                                                    const std::wstring& name)
{
    const std::optional<std::wstring> text = StringForQueryParameter(url, name);
    if (!text)
    {
        return std::nullopt;
    }
    return QueryNumberValue(*text);
}

}  // namespace klui
