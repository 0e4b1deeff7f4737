#include "core/wire/BCommandReader.h"

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

using kltest::TupleFromHex;

class BCommandReaderTest : public ::testing::Test
{
protected:
    BCommandReaderTest()
    {
        m_command.AddParam(1, TupleFromHex("01"));
        m_command.AddParam(2, SerializeInteger(-4));
        m_command.AddParam(3, std::wstring(L"hi"));
        m_command.AddParam(4, std::wstring());
        m_command.SetEmptyParam(5);
    }

    BCommand m_command;
    BCommandReader m_reader{&m_command};
};

TEST_F(BCommandReaderTest, WritesOnlyUsableValues)
{
    bool flag = false;
    EXPECT_TRUE(m_reader.TryGet(1, flag));
    EXPECT_TRUE(flag);
    std::int32_t number = 0;
    EXPECT_TRUE(m_reader.TryGet(2, number));
    EXPECT_EQ(number, -4);
    std::uint32_t unsignedNumber = 0;
    EXPECT_TRUE(m_reader.TryGet(2, unsignedNumber));
    EXPECT_EQ(unsignedNumber, 0xFFFFFFFCu);
    std::wstring text;
    EXPECT_TRUE(m_reader.TryGet(3, text));
    EXPECT_EQ(text, L"hi");
    ByteArrayTuple bytes;
    EXPECT_TRUE(m_reader.TryGet(1, bytes));
    EXPECT_EQ(bytes.length, 1u);
}

TEST_F(BCommandReaderTest, LeavesTheOutputUntouchedOtherwise)
{
    bool flag = true;
    std::int32_t number = 7;
    std::uint32_t unsignedNumber = 7;
    std::wstring text = L"old";
    ByteArrayTuple bytes = TupleFromHex("aa");
    for (std::uint8_t parameter : {std::uint8_t{5}, std::uint8_t{9}})
    {
        EXPECT_FALSE(m_reader.TryGet(parameter, flag));
        EXPECT_FALSE(m_reader.TryGet(parameter, number));
        EXPECT_FALSE(m_reader.TryGet(parameter, unsignedNumber));
        EXPECT_FALSE(m_reader.TryGet(parameter, text));
        EXPECT_FALSE(m_reader.TryGet(parameter, bytes));
    }
    EXPECT_FALSE(m_reader.TryGet(1, number));  // wrong width
    EXPECT_FALSE(m_reader.TryGet(2, flag));
    EXPECT_FALSE(m_reader.TryGet(4, text));  // empty text
    EXPECT_FALSE(BCommandReader(nullptr).TryGet(1, flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(unsignedNumber, 7u);
    EXPECT_EQ(text, L"old");
    EXPECT_EQ(bytes.length, 1u);
}

}  // namespace
}  // namespace klhelper
