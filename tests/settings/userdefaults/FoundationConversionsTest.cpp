#include "settings/userdefaults/FoundationConversions.h"

#include <gtest/gtest.h>

#include <fstream>

#include "settings/plist/PlistXml.h"
#include "tests/support/TempDir.h"

namespace klhelper
{
namespace
{

TEST(FoundationConversionsTest, TextsAndVectors)
{
    EXPECT_EQ(WStringToPlistText(std::wstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(WStringToPlistText(std::wstring(1, static_cast<wchar_t>(0xD800))), "?");
    EXPECT_EQ(PlistTextToWString(nullptr), L"");
    const PlistValue text = PlistStringFromWString(L"\u00e9\U0001F600");
    EXPECT_EQ(PlistTextToWString(&text), L"\u00e9\U0001F600");
    EXPECT_EQ(NormalizeWString(L"e\u0301"), L"\u00e9");

    const PlistValue mixed = PlistValue::Array({PlistValue::Integer(1), PlistValue::String("x"),
                                                PlistValue::Real(2.9), PlistValue::Boolean(true)});
    EXPECT_EQ(IntVectorFromPlistArray(&mixed), (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(StringVectorFromPlistArray(&mixed), std::vector<std::wstring>{L"x"});
    EXPECT_EQ(BoolVectorFromPlistArray(&mixed), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(UnsignedVectorFromPlistArray(nullptr).empty());
    const PlistValue strings = PlistArrayFromStringVector({L"a", L"b"});
    EXPECT_EQ(StringVectorFromPlistArray(&strings), (std::vector<std::wstring>{L"a", L"b"}));

    const PlistValue emptyData = PlistValue::Data({});
    EXPECT_EQ(ByteArrayFromPlistData(&emptyData).Length(), 0u);
    EXPECT_EQ(ByteArrayFromPlistData(nullptr).Data(), nullptr);
    const std::uint8_t bytes[] = {9, 8, 7};
    const PlistValue data = PlistDataFromByteArray(ByteArrayTuple::Copy(bytes, 3));
    EXPECT_TRUE(ByteArrayFromPlistData(&data).ContentEquals(ByteArrayTuple::Copy(bytes, 3)));
}

TEST(FoundationConversionsTest, PropertyListFilesOfAnyType)
{
    kltest::TempDir dir;
    EXPECT_FALSE(ReadPropertyListFile(dir.File("missing.plist")).has_value());
    {
        std::ofstream(dir.File("array.plist"))
            << WritePlistXml(PlistValue::Array({PlistValue::Integer(1)}));
    }
    const auto array = ReadPropertyListFile(dir.File("array.plist"));
    ASSERT_TRUE(array.has_value());
    EXPECT_TRUE(array->Is(PlistValue::Type::Array));
}

}  // namespace
}  // namespace klhelper
