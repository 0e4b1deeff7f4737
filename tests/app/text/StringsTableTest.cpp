#include "app/text/StringsTable.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempDir.h"

namespace
{

TEST(StringsTableTest, EntriesCommentsAndEscapes)
{
    const std::string content =
        "\xEF\xBB\xBF/* header\n   comment */\n"
        "\"IDS_OK\" = \"OK\";\n"
        "// a line comment\n"
        "  \"IDS_QUOTE\"=\"say \\\"hi\\\"\\n\\tnow \\\\ done\" ;  // trailing\n"
        "\"IDS_UMLAUT\" = \"Gr\xC3\xBC\xC3\x9F"
        "e\";\n"
        "\"IDS_OK\" = \"Okay\";\n"
        "\"IDS_EMPTY\" = \"\";\n";
    std::vector<std::size_t> bad;
    const StringsTable table = StringsTable::Parse(content, &bad);
    EXPECT_TRUE(bad.empty());
    EXPECT_EQ(4u, table.Size());
    EXPECT_EQ(L"Okay", table.Lookup(L"IDS_OK").value_or(L"-")) << "a later entry wins";
    EXPECT_EQ(L"say \"hi\"\n\tnow \\ done", table.Lookup(L"IDS_QUOTE").value_or(L"-"));
    EXPECT_EQ(L"Gr\u00FC\u00DFe", table.Lookup(L"IDS_UMLAUT").value_or(L"-"));
    EXPECT_EQ(L"", table.Lookup(L"IDS_EMPTY").value_or(L"-"));
    EXPECT_FALSE(table.Lookup(L"IDS_MISSING"));
    EXPECT_FALSE(table.Lookup(L"ids_ok")) << "identifiers are case-sensitive";
}

TEST(StringsTableTest, MalformedEntriesAreSkippedAndTheRestKept)
{
    struct Case
    {
        const char* name;
        std::string line;
    } cases[] = {
        {"no semicolon", "\"IDS_BAD\" = \"text\""},
        {"no equals sign", "\"IDS_BAD\" \"text\";"},
        {"unquoted key", "IDS_BAD = \"text\";"},
        {"open quote", "\"IDS_BAD\" = \"text;"},
        {"unknown escape", "\"IDS_BAD\" = \"te\\qxt\";"},
        {"key alone", "\"IDS_BAD\""},
        {"value on the next line", "\"IDS_BAD\" ="},
        {"comment inside the entry", "\"IDS_BAD\" /* c */ = \"text\";"},
        {"stray text", "garbage"},
        {"lone quote", "\""},
        {"nul byte", std::string("\"IDS_BAD\0\" = ", 13)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string content = "\"IDS_A\" = \"a\";\n" + c.line + "\n\"IDS_B\" = \"b\";\n";
        std::vector<std::size_t> bad;
        const StringsTable table = StringsTable::Parse(content, &bad);
        EXPECT_EQ(std::vector<std::size_t>{2}, bad);
        EXPECT_EQ(L"a", table.Lookup(L"IDS_A").value_or(L"-"));
        EXPECT_EQ(L"b", table.Lookup(L"IDS_B").value_or(L"-"));
        EXPECT_FALSE(table.Lookup(L"IDS_BAD"));
    }
}

TEST(StringsTableTest, EveryCutOfATableParsesWithinItsBuffer)
{
    // Each prefix sits in a buffer of its own size, so that a read past
    // the end is caught by the address checker.
    const std::string content =
        "/* c */ \"IDS_A\" = \"x\\\"y\\\\\";\n// c\n\"IDS_B\" = \"b\"; /* open";
    for (std::size_t length = 0; length <= content.size(); ++length)
    {
        const std::string cut = content.substr(0, length);
        std::vector<std::size_t> bad;
        const StringsTable table = StringsTable::Parse(cut, &bad);
        EXPECT_LE(table.Size(), 2u);
    }
    std::vector<std::size_t> bad;
    const StringsTable whole = StringsTable::Parse(content, &bad);
    EXPECT_EQ(2u, whole.Size());
    EXPECT_EQ(std::vector<std::size_t>{3}, bad) << "the unterminated comment";
}

TEST(StringsTableTest, LoadingAFile)
{
    kltest::TempDir dir;
    std::ofstream(dir.File("Localizable.strings")) << "\"IDS_X\" = \"x\";\nbroken\n";
    const std::optional<StringsTable> table = StringsTable::Load(dir.File("Localizable.strings"));
    ASSERT_TRUE(table);
    EXPECT_EQ(L"x", table->Lookup(L"IDS_X").value_or(L"-"));
    EXPECT_FALSE(StringsTable::Load(dir.File("missing.strings")));
}

}  // namespace
