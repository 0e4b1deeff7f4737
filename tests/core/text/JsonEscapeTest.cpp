#include "core/text/JsonEscape.h"

#include <gtest/gtest.h>

#include <iterator>

namespace klhelper
{
namespace
{

TEST(JsonEscapeTest, EscapesExactlyTheListedCharacters)
{
    struct Case
    {
        std::wstring text;
        bool quote;
        std::wstring escaped;
    };
    const Case cases[] = {
        {L"", false, L""},
        {L"", true, L"\"\""},
        {L"a/b", true, L"\"a\\/b\""},
        {L"say \"hi\"", false, L"say \\\"hi\\\""},
        {L"C:\\dir", false, L"C:\\\\dir"},
        {L"\b\t\n\f\r", false, L"\\b\\t\\n\\f\\r"},
        // Other control characters below 0x20 become \u00XX, so that the text
        // stays valid JSON; DEL and non-ASCII text pass unchanged.
        {std::wstring(L"\x01\x1f\x7f") + L"\u00e4\u20ac\U0001F600", true,
         std::wstring(L"\"\\u0001\\u001f\x7f") + L"\u00e4\u20ac\U0001F600\""},
        {std::wstring(1, L'\0') + L"\x1b", false, L"\\u0000\\u001b"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(EscapeJsonString(cases[i].text, cases[i].quote), cases[i].escaped)
            << "case " << i;
    }
}

}  // namespace
}  // namespace klhelper
