#include "app/environment/StandardUserDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(StandardUserDefaultsTest, ListTextGivesTheNonEmptyEntries)
{
    struct ListTextCase
    {
        const char* name;
        std::string text;
        std::vector<std::wstring> entries;
    };
    const ListTextCase cases[] = {
        {"parenthesised list", "(de, \"en-US\")", {L"de", L"en-US"}},
        {"one entry", "de", {L"de"}},
        {"blank and quoted-empty entries", "( , \"\" ,fr)", {L"fr"}},
        {"empty text", "", {}},
        {"UTF-8 entry", "(\xC3\xA4n)", {L"\u00e4n"}},
        // Bytes that are no UTF-8 decode to nothing: no empty language.
        {"entry that is no UTF-8", "(\xBD, fr)", {L"fr"}},
    };
    for (const ListTextCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StandardUserDefaults::ParseListText(c.text), c.entries);
    }
}

}  // namespace
