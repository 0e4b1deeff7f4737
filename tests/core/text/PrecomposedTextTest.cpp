#include "core/text/PrecomposedText.h"

#include <gtest/gtest.h>

#include <string>

namespace klhelper
{
namespace
{

// Each text's canonical composition as Python's unicodedata.normalize("NFC")
// gives it: what the Unicode tables say, not what our code computes.
TEST(PrecomposedTextTest, ComposesAsTheUnicodeTablesSay)
{
    struct Case
    {
        const char* what;
        std::wstring text;
        std::wstring composed;
    };
    const Case cases[] = {
        {"empty", L"", L""},
        {"already composed", L"\u00e9t\u00e9.txt", L"\u00e9t\u00e9.txt"},
        {"a decomposed accent", L"Caf\u0065\u0301.pdf", L"Caf\u00e9.pdf"},
        {"two marks on one letter", L"A\u030a\u0301", L"\u01fa"},
        {"marks then a plain letter", L"o\u0308\u0304x", L"\u022bx"},
        {"Hangul jamo", L"\u1100\u1161\u11a8", L"\uac01"},
        {"a singleton", L"\u212b", L"\u00c5"},
        {"a composition exclusion stays apart", L"\u0958", L"\u0915\u093c"},
        {"beyond the basic plane", L"\U0001F600 x\u0301", L"\U0001F600 x\u0301"},
        // A name with a unit that is no code point stays as it is.
        {"a lone surrogate", std::wstring{L'e', wchar_t(0xD800), L'\u0301'},
         std::wstring{L'e', wchar_t(0xD800), L'\u0301'}},
        {"beyond U+10FFFF", std::wstring{L'e', wchar_t(0x110000), L'\u0301'},
         std::wstring{L'e', wchar_t(0x110000), L'\u0301'}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ToPrecomposedText(c.text), c.composed);
        EXPECT_EQ(ToPrecomposedText(c.composed), c.composed) << "composed twice";
    }
}

}  // namespace
}  // namespace klhelper
