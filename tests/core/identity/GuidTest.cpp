#include "core/identity/Guid.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "tests/support/ProcessRunner.h"

namespace klhelper
{
namespace
{

Guid Sequential()
{
    return Guid{{0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78, 0x89, 0x9a, 0xab, 0xbc, 0xcd, 0xde,
                 0xef, 0xf0}};
}

TEST(GuidTest, TextFormsKeepTheByteOrder)
{
    const Guid guid = Sequential();
    EXPECT_EQ(GuidToString(guid, 0), L"{01122334-4556-6778-899a-abbccddeeff0}");
    EXPECT_EQ(GuidToString(guid, 1), L"0112233445566778899aabbccddeeff0");
    EXPECT_EQ(GuidToString(guid, 2), L"01122334-4556-6778-899a-abbccddeeff0");
    EXPECT_EQ(GuidToString(guid, 7), GuidToString(guid, 2));
    EXPECT_EQ(GuidToString(guid, -1), GuidToString(guid, 2));

    Guid ab;
    std::fill(std::begin(ab.bytes), std::end(ab.bytes), 0xAB);
    EXPECT_EQ(GuidToString(ab, 0), L"{abababab-abab-abab-abab-abababababab}");
    EXPECT_EQ(GuidToString(ab, 1), L"abababababababababababababababab");
    EXPECT_EQ(GuidToString(ab, 2).size(), 36u);
}

TEST(GuidTest, ParsesEveryAcceptedFormBack)
{
    const Guid guid = Sequential();
    for (int format : {0, 1, 2})
    {
        EXPECT_EQ(StringToGuid(GuidToString(guid, format)), guid) << "format " << format;
    }
    EXPECT_EQ(StringToGuid(L"{0112233445566778899AABBCCDDEEFF0}"), guid);
    EXPECT_EQ(StringToGuid(L"01122334-4556-6778-899A-ABBCCDDEEFF0"), guid);
}

TEST(GuidTest, RejectsMalformedTexts)
{
    const wchar_t* texts[] = {
        L"",
        L"{}",
        L"0112233445566778899aabbccddeeff",        // 31 digits
        L"0112233445566778899aabbccddeeff00",      // 33 digits
        L"01122334-4556-6778-899aabbccddeeff0",    // dashes missing after the first
        L"011223344556-6778-899a-abbccddeeff0",    // first dash missing
        L"01122334-4556-6778-899a-abbccddeeff",    // short last group
        L"{01122334-4556-6778-899a-abbccddeeff0",  // no closing brace
        L"01122334-4556-6778-899a-abbccddeeff0}",  // no opening brace
        L"(01122334-4556-6778-899a-abbccddeeff0)",
        L"{01122334-4556-6778-899a-abbccddeeff0}x",  // trailing text
        L" 01122334-4556-6778-899a-abbccddeeff0",
        L"0112233g-4556-6778-899a-abbccddeeff0",
        L"01122334-4556-6778-899a-abbccddeeff\u00e9",
        L"01122334-4556-6778-899a-abbccddeeff\U00010030",
    };
    for (const wchar_t* text : texts)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        EXPECT_TRUE(StringToGuid(text).IsNull());
    }
    EXPECT_TRUE(StringToGuid(std::wstring(L"0112233445566778899aabbccddeeff0\0", 33)).IsNull());
}

TEST(GuidTest, CreatedGuidsAreDistinctVersion4Rfc4122)
{
    std::set<std::wstring> seen;
    for (int i = 0; i < 200; ++i)
    {
        const std::wstring text = CreateGuidString(2);
        SCOPED_TRACE(testing::PrintToString(text));
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], L'4');
        EXPECT_NE(std::wstring(L"89ab").find(text[19]), std::wstring::npos);
        EXPECT_TRUE(seen.insert(text).second);
        EXPECT_FALSE(StringToGuid(text).IsNull());
    }
    const std::string utf8 = CreateGuidStringUtf8(0);
    EXPECT_EQ(utf8.size(), 38u);
    EXPECT_EQ(utf8.front(), '{');
}

TEST(GuidTest, AgreesWithPythonUuidInNetworkByteOrder)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available; skipping the comparison with its uuid module";
    }
    std::mt19937 random(77);
    std::vector<Guid> guids;
    std::ostringstream script;
    script << "import uuid\nfor h in [";
    for (int n = 0; n < 20; ++n)
    {
        Guid guid;
        for (std::uint8_t& b : guid.bytes)
        {
            b = static_cast<std::uint8_t>(random());
        }
        guids.push_back(guid);
        const std::wstring digits = GuidToString(guid, 1);
        script << "'" << std::string(digits.begin(), digits.end()) << "',";
    }
    guids.push_back(CreateGuid());
    const std::wstring created = GuidToString(guids.back(), 1);
    script << "'" << std::string(created.begin(), created.end()) << "'";
    // bytes= reads the 16 bytes in text order; version is checked for the created one.
    script << "]:\n    u = uuid.UUID(bytes=bytes.fromhex(h))\n"
              "    print('{%s}' % u, u.hex, u, u.version, u.variant == uuid.RFC_4122)\n";

    const std::optional<std::string> output = kltest::RunPython(script.str());
    ASSERT_TRUE(output.has_value()) << "python3 failed to run the uuid script";
    std::istringstream lines(*output);
    for (std::size_t i = 0; i < guids.size(); ++i)
    {
        std::string braces, digits, dashes, version, rfc4122;
        ASSERT_TRUE(static_cast<bool>(lines >> braces >> digits >> dashes >> version >> rfc4122));
        const Guid& guid = guids[i];
        EXPECT_EQ(GuidToString(guid, 0), std::wstring(braces.begin(), braces.end()));
        EXPECT_EQ(GuidToString(guid, 1), std::wstring(digits.begin(), digits.end()));
        EXPECT_EQ(GuidToString(guid, 2), std::wstring(dashes.begin(), dashes.end()));
        EXPECT_EQ(StringToGuid(std::wstring(braces.begin(), braces.end())), guid);
        if (i + 1 == guids.size())
        {
            EXPECT_EQ(version, "4");
            EXPECT_EQ(rfc4122, "True");
        }
    }
}

}  // namespace
}  // namespace klhelper
