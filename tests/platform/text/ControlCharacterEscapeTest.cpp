/*
 * Runs tables of text through the escaping and the detection of control characters, each in a
 * narrow and a wide form. The two differ on 0x7f: escaping rewrites it, while detection looks only
 * below the blank.
 */
#include "platform/text/ControlCharacterEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(ControlCharacterEscapeTest, ControlCharactersAreEscapedInNarrowAndWideText)
{
    // The explicit length of 10 keeps the NUL and the four characters behind it; built from the
    // bare literal, the string would end at "plain".
    const struct
    {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"plain text, äöü", "plain text, äöü"},
        {std::string("plain\0.exe", 10), "plain\\x00.exe"},
        {"line\nbreak\r\ttab", "line\\nbreak\\r\\ttab"},
        {"\x01\x1f\x7f\x1b[2J", "\\x01\\x1f\\x7f\\x1b[2J"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.escaped);
        EXPECT_EQ(klplatform::EscapeControlCharacters(test.text), test.escaped);
        // The same text as wide characters (all of them below 0x80 but the
        // umlauts, which no control-character test touches).
        const std::wstring wide(test.text.begin(), test.text.end());
        const std::wstring escapedWide(test.escaped.begin(), test.escaped.end());
        if (test.text.find("ä") == std::string::npos)
        {
            EXPECT_EQ(klplatform::EscapeControlCharacters(wide), escapedWide);
        }
    }
    EXPECT_EQ(klplatform::EscapeControlCharacters(std::wstring(L"\u00e4\u2028\u0085")),
              L"\u00e4\u2028\u0085");
}

TEST(ControlCharacterEscapeTest, NamesWithACharacterBelowBlankHoldAControlCharacter)
{
    const struct
    {
        std::string name;
        bool control;
    } cases[] = {
        {"plain.txt", false},
        {"caf\xc3\xa9 \x7f.txt", false},
        {std::string("plain\0.exe", 10), true},
        {"line\nbreak.txt", true},
        {"\x1b[2J", true},
        {"", false},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(klplatform::EscapeControlCharacters(test.name));
        EXPECT_EQ(klplatform::HasControlCharacter(test.name), test.control);
        // Where char is signed, the bytes of the é widen to negative values. They must still not
        // count as lying below the blank, in either overload.
        EXPECT_EQ(klplatform::HasControlCharacter(std::wstring(test.name.begin(), test.name.end())),
                  test.control);
    }
}

}  // namespace
