#include "app/ui/QueryParsing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace klui
{
namespace
{

TEST(QueryParsingTest, ParametersAreFoundByNameIgnoringCaseWithTheirValuesAsSent)
{
    struct Case
    {
        const wchar_t* url;
        const wchar_t* name;
        std::optional<std::wstring> value;
    };
    const Case cases[] = {
        {L"kl://x?id=123&pw=Secret", L"pw", L"Secret"},
        {L"kl://x?ID=123", L"id", L"123"},
        {L"kl://x?id=AbC", L"ID", L"AbC"},
        // Escapes are replaced in the name and the value (as UTF-8), and
        // nothing else: "+" stays.
        {L"kl://x?n%61me=a%20b+c", L"name", L"a b+c"},
        {L"kl://x?q=%C3%A9", L"q", L"\u00e9"},
        // The last occurrence wins.
        {L"kl://x?a=1&a=2&A=3", L"a", L"3"},
        {L"kl://x?a=", L"a", L""},
        // A part without "=" or with a second one does not count.
        {L"kl://x?a&b=1", L"a", std::nullopt},
        {L"kl://x?a=1=2", L"a", std::nullopt},
        {L"kl://x?a=1=2&a=3", L"a", L"3"},
        {L"kl://x?=v", L"", L"v"},
        {L"kl://x?a=1#a=2", L"a", L"1"},
        {L"kl://x?a=1&", L"b", std::nullopt},
        {L"kl://x", L"a", std::nullopt},
        {L"kl://x?", L"a", std::nullopt},
        {L"", L"a", std::nullopt},
        // Malformed escapes keep their characters.
        {L"kl://x?a=%", L"a", L"%"},
        {L"kl://x?a=%4", L"a", L"%4"},
        {L"kl://x?a=%zz%41", L"a", L"%zzA"},
        {L"kl://x?%=1", L"%", L"1"},
        // Bytes that are no UTF-8 are dropped.
        {L"kl://x?a=x%FFy", L"a", L"xy"},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::wstring(each.url).size());
        EXPECT_EQ(StringForQueryParameter(each.url, each.name), each.value);
    }
}

TEST(QueryParsingTest, NumbersAreTheIntegerValueOfTheTextAndZeroForNoNumber)
{
    struct Case
    {
        const wchar_t* url;
        std::optional<std::int64_t> number;
    };
    const Case cases[] = {
        {L"kl://x?n=42", 42},
        {L"kl://x?n=-7", -7},
        {L"kl://x?n=abc", 0},
        {L"kl://x?n=", 0},
        {L"kl://x?n=12abc", 12},
        {L"kl://x?n=%2042", 42},
        {L"kl://x?n=99999999999999999999", INT64_MAX},
        {L"kl://x?n=-99999999999999999999", INT64_MIN},
        {L"kl://x?m=1", std::nullopt},
    };
    for (const Case& each : cases)
    {
        EXPECT_EQ(NumberForQueryParameter(each.url, L"n"), each.number)
            << std::wstring(each.url).size();
    }
}

}  // namespace
}  // namespace klui
