#include "core/master/MasterCommand.h"

#include <gtest/gtest.h>

namespace klhelper
{
namespace
{

TEST(MasterCommandTest, RendersLowerCaseNamesInCharacterCodeOrder)
{
    MasterCommand command;
    EXPECT_EQ(command.ToString(), L"");
    command.AddParam(L"ID", 123456789);
    command.AddParam(L"V", 10);
    command.AddParam(L"MIDv", 1);
    EXPECT_EQ(command.ToString(), L"id=123456789&midv=1&v=10");

    MasterCommand other;
    other.AddParam(L"F", L"Reg", false);
    other.AddParam(L"IC", 7);
    other.AddParam(L"Neg", -42);
    other.AddParam(L"Empty", L"", false);
    other.AddParam(L"_x", L"1", false);  // '_' sorts before lower-case letters
    other.AddParam(L"Eq", L"a=b %20", false);
    EXPECT_EQ(other.ToString(), L"_x=1&empty=&eq=a=b %20&f=Reg&ic=7&neg=-42");
}

TEST(MasterCommandTest, IntAndByteFormsNeverOverwriteButTextFormMay)
{
    MasterCommand command;
    command.AddParam(L"id", 1);
    command.AddParam(L"ID", 2);
    EXPECT_EQ(command.ToString(), L"id=1");
    command.AddParam(L"Id", L"3", false);
    EXPECT_EQ(command.ToString(), L"id=1");
    command.AddParam(L"ID", L"2", true);
    EXPECT_EQ(command.ToString(), L"id=2");

    const std::uint8_t bytes[] = {'f', 'o', 'o', 'b'};
    command.AddParam(L"Key", ByteArrayTuple::Copy(bytes, sizeof bytes));
    command.AddParam(L"key", ByteArrayTuple::Copy(bytes, 1));
    EXPECT_EQ(command.ToString(), L"id=2&key=Zm9vYg==");
    command.AddParam(L"Empty", ByteArrayTuple());
    EXPECT_EQ(command.ToString(), L"empty=&id=2&key=Zm9vYg==");
}

TEST(MasterCommandTest, AmpersandsInValuesBecomeUnderscores)
{
    MasterCommand command;
    command.AddParam(L"A", L"a&b&c", false);
    command.AddParam(L"B", L"&&", true);
    EXPECT_EQ(command.ToString(), L"a=a_b_c&b=__");
}

TEST(MasterCommandTest, CachedTextIsReusedUntilAChange)
{
    MasterCommand command;
    command.AddParam(L"a", 1);
    const std::wstring* first = &command.ToString();
    EXPECT_EQ(&command.ToString(), first);
    EXPECT_EQ(*first, L"a=1");

    command.AddParam(L"a", 2);  // skipped: the cached text stays valid
    EXPECT_EQ(command.ToString(), L"a=1");
    command.AddParam(L"b", 2);
    EXPECT_EQ(command.ToString(), L"a=1&b=2");
}

TEST(MasterCommandTest, CopiesAreIndependentIncludingTheByteBlock)
{
    const std::uint8_t bytes[] = {0, 0xFF, 0x26, 0x3D};  // raw, including '&' and '='
    MasterCommand original;
    original.AddParam(L"f", L"Login", false);
    original.SetBinaryData(bytes, sizeof bytes);
    EXPECT_EQ(original.ToString(), L"f=Login");

    MasterCommand copy(original);
    original.SetBinaryData(nullptr, 0);
    original.AddParam(L"g", 1);
    EXPECT_EQ(original.GetBinaryLength(), 0u);
    EXPECT_EQ(original.GetBinaryData(), nullptr);

    EXPECT_EQ(copy.ToString(), L"f=Login");
    ASSERT_EQ(copy.GetBinaryLength(), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(copy.GetBinaryData(), copy.GetBinaryData() + 4),
              std::vector<std::uint8_t>(bytes, bytes + 4));
    copy.AddParam(L"h", 2);
    EXPECT_EQ(copy.ToString(), L"f=Login&h=2");
    EXPECT_EQ(original.ToString(), L"f=Login&g=1");
}

}  // namespace
}  // namespace klhelper
