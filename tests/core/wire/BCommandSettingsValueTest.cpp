#include <gtest/gtest.h>

#include "core/bytes/PropertyValue.h"
#include "core/wire/BCommand.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

using kltest::ToSpacedHex;
using kltest::TupleFromHex;

constexpr std::uint8_t kValue = 2;
constexpr std::uint8_t kDescriptor = 5;

struct ValueCase
{
    const char* name;
    PropertyValue value;
    const char* valueBytes;  // nullptr: no value parameter
    const char* flagWord;    // the descriptor's upper four bytes
    std::uint32_t length;    // first element of GetParamAny
};

const std::vector<ValueCase>& ValueCases()
{
    static const std::vector<ValueCase> cases = {
        {"int", PropertyValue(-2), "fe ff ff ff", "02 00 00 00", 4},
        {"text", PropertyValue(L"A\U0001F600"), "41 00 3d d8 00 de 00 00", "08 00 00 00", 2},
        {"empty text", PropertyValue(L""), "00 00", "08 00 00 00", 0},
        {"bool", PropertyValue(true), "01", "10 00 00 00", 1},
        {"byte array", PropertyValue(TupleFromHex("aa bb")), "aa bb", "20 00 00 00", 2},
        {"empty byte array", PropertyValue(ByteArrayTuple()), "", "20 00 00 00", 0},
        {"int list", PropertyValue(std::vector<int>{1, -1}),
         "04 00 00 00 01 00 00 00 04 00 00 00 ff ff ff ff", "42 00 00 00", 2},
        {"text list", PropertyValue(std::vector<std::wstring>{L"a", L""}),
         "02 00 00 00 61 00 00 00 00 00", "48 00 00 00", 2},
        {"bool list", PropertyValue(std::vector<bool>{true, false, true}),
         "01 00 00 00 01 01 00 00 00 00 01 00 00 00 01", "50 00 00 00", 3},
        {"int64", PropertyValue(std::int64_t{-3}), "fd ff ff ff ff ff ff ff", "04 00 00 00", 8},
        {"byte array list",
         PropertyValue(std::vector<ByteArrayTuple>{TupleFromHex("01 02"), ByteArrayTuple()}),
         "02 00 00 00 01 02 00 00 00 00", "60 00 00 00", 2},
        {"int64 list (packed)", PropertyValue(std::vector<std::int64_t>{1, -1}),
         "01 00 00 00 00 00 00 00 ff ff ff ff ff ff ff ff", "44 00 00 00", 2},
        {"double", PropertyValue(1.5), "00 00 00 00 00 00 f8 3f", "01 00 00 00", 8},
        {"empty int list", PropertyValue(std::vector<int>{}), nullptr, "42 00 00 00", 0},
        {"empty text list", PropertyValue(std::vector<std::wstring>{}), nullptr, "48 00 00 00", 0},
        {"empty bool list", PropertyValue(std::vector<bool>{}), nullptr, "50 00 00 00", 0},
        {"empty byte array list", PropertyValue(std::vector<ByteArrayTuple>{}), nullptr,
         "60 00 00 00", 0},
        {"empty int64 list", PropertyValue(std::vector<std::int64_t>{}), nullptr, "44 00 00 00", 0},
    };
    return cases;
}

TEST(BCommandSettingsValueTest, EncodingsAndRoundTripOfEveryKind)
{
    for (const ValueCase& c : ValueCases())
    {
        SCOPED_TRACE(c.name);
        BCommand command(3, 1, nullptr);
        command.AddParamAny(kValue, c.value, kDescriptor);
        EXPECT_EQ(command.HasParam(kValue), c.valueBytes != nullptr);
        if (c.valueBytes != nullptr)
        {
            EXPECT_EQ(ToSpacedHex(command.GetParam(kValue)), c.valueBytes);
        }
        EXPECT_EQ(ToSpacedHex(command.GetParam(kDescriptor)),
                  std::string("00 00 00 00 ") + c.flagWord);

        const BCommand received = DeserializeBCommand(command.Serialize());
        const auto [length, value] = received.GetParamAny(kValue, kDescriptor);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(value.which(), c.value.which());
        EXPECT_TRUE(value == c.value);
    }
}

TEST(BCommandSettingsValueTest, UndefinedStoresNothing)
{
    BCommand command;
    command.AddParamAny(kValue, PropertyValue(), kDescriptor);
    EXPECT_EQ(ToSpacedHex(command.Serialize()), "00 00");
    const auto [length, value] = command.GetParamAny(kValue, kDescriptor);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(value.Kind(), PropertyKindUndefined);
}

TEST(BCommandSettingsValueTest, DescriptorRules)
{
    struct Case
    {
        const char* name;
        const char* descriptor;  // nullptr: absent
        const char* valueBytes;
        PropertyValue expected;
        std::uint32_t length;
    };
    const Case cases[] = {
        {"no descriptor", nullptr, "01 00 00 00", PropertyValue(), 0},
        {"short descriptor", "00 00 00 00 02 00 00", "01 00 00 00", PropertyValue(), 0},
        {"no flag", "00 00 00 00 00 00 00 00", "01 00 00 00", PropertyValue(), 0},
        {"lower half ignored", "ff ff ff ff 02 00 00 00", "01 00 00 00", PropertyValue(1), 4},
        {"int wins over text", "00 00 00 00 0a 00 00 00", "01 00 00 00", PropertyValue(1), 4},
        {"wrongly sized value", "00 00 00 00 02 00 00 00", "01 00", PropertyValue(0), 0},
        {"text not terminated", "00 00 00 00 08 00 00 00", "41 00", PropertyValue(L""), 0},
        {"packed int64 remainder ignored", "00 00 00 00 44 00 00 00", "02 00 00 00 00 00 00 00 ff",
         PropertyValue(std::vector<std::int64_t>{2}), 1},
        {"int list wins over bool list", "00 00 00 00 52 00 00 00", "04 00 00 00 07 00 00 00",
         PropertyValue(std::vector<int>{7}), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BCommand command;
        command.AddParam(kValue, TupleFromHex(c.valueBytes));
        if (c.descriptor != nullptr)
        {
            command.AddParam(kDescriptor, TupleFromHex(c.descriptor));
        }
        const auto [length, value] = command.GetParamAny(kValue, kDescriptor);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(value.which(), c.expected.which());
        EXPECT_TRUE(value == c.expected);
    }
}

TEST(BCommandSettingsValueTest, BadListDescriptorsThrow)
{
    BCommand command;
    command.AddParam(kValue, TupleFromHex("01 00 00 00 01"));
    command.AddParam(kDescriptor, TupleFromHex("00 00 00 00 40 00 00 00"));
    try
    {
        command.GetParamAny(kValue, kDescriptor);
        ADD_FAILURE() << "no exception";
    }
    catch (const CException& exception)
    {
        EXPECT_STREQ(exception.what(), "AddParamAny F_Vector unknown type");
    }
    // A malformed list reaches the caller.
    command.AddParam(kValue, TupleFromHex("09 00 00 00 01"));
    command.AddParam(kDescriptor, TupleFromHex("00 00 00 00 42 00 00 00"));
    EXPECT_THROW(command.GetParamAny(kValue, kDescriptor), CException);
}

}  // namespace
}  // namespace klhelper
