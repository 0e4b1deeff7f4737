#include "gui/contacts/send/BuddyCommandValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/wire/BCommand.h"

namespace klgui
{
namespace
{

std::vector<std::uint8_t> BytesOf(const klhelper::ByteArrayTuple& tuple)
{
    return tuple.Empty() ? std::vector<std::uint8_t>()
                         : std::vector<std::uint8_t>(tuple.Data(), tuple.Data() + tuple.length);
}

klhelper::BCommand WithRaw(std::uint8_t number, const std::vector<std::uint8_t>& bytes)
{
    klhelper::BCommand command(1);
    command.AddParam(number, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return command;
}

// The wire bytes of every kind, written out by hand from the list layout
// (per element its u32 little-endian length, then its bytes).
TEST(BuddyCommandValuesTest, EachKindHasItsWireBytesAndReadsBack)
{
    klhelper::BCommand command(1);
    BuddyValues::AddUInt(command, 1, 0x01020304);
    BuddyValues::AddFlag(command, 2, true);
    BuddyValues::AddText(command, 3, L"B\u00e9");
    BuddyValues::AddNarrowText(command, 4, "http://a");
    BuddyValues::AddNumberList(command, 5, {1, 0xA0B0C0D0});
    BuddyValues::AddTextList(command, 6, {L"x", L""});
    BuddyValues::AddFlagList(command, 7, {true, false});
    BuddyValues::AddBlockList(command, 8, {klhelper::ByteArrayTuple::Copy("\x01\x02", 2)});

    EXPECT_EQ(BytesOf(command.GetParam(1)), (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(BytesOf(command.GetParam(2)), (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(BytesOf(command.GetParam(3)), (std::vector<std::uint8_t>{'B', 0, 0xe9, 0, 0, 0}));
    EXPECT_EQ(BytesOf(command.GetParam(4)),
              (std::vector<std::uint8_t>{'h', 't', 't', 'p', ':', '/', '/', 'a'}));
    EXPECT_EQ(
        BytesOf(command.GetParam(5)),
        (std::vector<std::uint8_t>{4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0}));
    EXPECT_EQ(BytesOf(command.GetParam(6)),
              (std::vector<std::uint8_t>{2, 0, 0, 0, 'x', 0, 0, 0, 0, 0}));
    EXPECT_EQ(BytesOf(command.GetParam(7)),
              (std::vector<std::uint8_t>{1, 0, 0, 0, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(BytesOf(command.GetParam(8)), (std::vector<std::uint8_t>{2, 0, 0, 0, 1, 2}));

    EXPECT_EQ(BuddyValues::ReadUInt(command, 1), 0x01020304u);
    EXPECT_TRUE(BuddyValues::ReadFlag(command, 2));
    EXPECT_EQ(BuddyValues::ReadText(command, 3), L"B\u00e9");
    EXPECT_EQ(BuddyValues::ReadNarrowText(command, 4), "http://a");
    EXPECT_EQ(BuddyValues::ReadNumberList(command, 5), (std::vector<std::uint32_t>{1, 0xA0B0C0D0}));
    EXPECT_EQ(BuddyValues::ReadTextList(command, 6), (std::vector<std::wstring>{L"x", L""}));
    EXPECT_EQ(BuddyValues::ReadFlagList(command, 7), (std::vector<bool>{true, false}));
    ASSERT_EQ(BuddyValues::ReadBlockList(command, 8).size(), 1u);
    EXPECT_EQ(BytesOf(BuddyValues::ReadBlockList(command, 8)[0]),
              (std::vector<std::uint8_t>{1, 2}));
}

TEST(BuddyCommandValuesTest, EmptyValuesAddNothing)
{
    klhelper::BCommand command(1);
    BuddyValues::AddBlock(command, 4, {});
    BuddyValues::AddNumberList(command, 5, {});
    BuddyValues::AddTextList(command, 6, {});
    BuddyValues::AddConnectionProperties(command, {});
    for (int number = 0; number < 256; ++number)
    {
        EXPECT_FALSE(command.HasParam(static_cast<std::uint8_t>(number))) << number;
    }
}

// A value of the wrong length or shape is absent, never a part of it.
TEST(BuddyCommandValuesTest, MalformedValuesReadAsAbsent)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"two bytes", {1, 2}},
        {"five bytes", {1, 2, 3, 4, 5}},
        {"list length past the end", {9, 0, 0, 0, 1}},
        {"list element of three bytes", {3, 0, 0, 0, 1, 2, 3}},
        {"list cut inside a length", {4, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const klhelper::BCommand command = WithRaw(9, c.bytes);
        EXPECT_EQ(BuddyValues::ReadUInt(command, 9), 0u);
        EXPECT_FALSE(BuddyValues::ReadFlag(command, 9));
        EXPECT_TRUE(BuddyValues::ReadNumberList(command, 9).empty());
        EXPECT_TRUE(BuddyValues::ReadFlagList(command, 9).empty());
    }
    // A list whose framing is whole but whose element is not a number.
    EXPECT_EQ(BuddyValues::ReadBlockList(WithRaw(9, {3, 0, 0, 0, 1, 2, 3}), 9).size(), 1u);
    EXPECT_EQ(BuddyValues::ReadUInt(klhelper::BCommand(1), 9), 0u);
}

TEST(BuddyCommandValuesTest, ConnectionPropertiesTravelOnlyWhenNotZero)
{
    klbuddytypes::ConnectionProperties properties;
    properties.Set(57, 7);
    properties.Set(59, 9);
    properties.Set(64, 0xFFFFFFFF);
    klhelper::BCommand command(1);
    BuddyValues::AddConnectionProperties(command, properties);
    for (const std::uint8_t number : BuddyValues::kConnectionPropertyOrder)
    {
        EXPECT_EQ(command.HasParam(number), properties.Get(number) != 0) << int(number);
    }
    EXPECT_EQ(BuddyValues::ReadConnectionProperties(command), properties);
}

TEST(BuddyCommandValuesTest, ServerMessageNumbersReplaceTheErrorText)
{
    struct Case
    {
        std::uint32_t message;  // 0: parameter 3 absent
        std::wstring expected;
    };
    const Case cases[] = {
        {0, L"server text"},
        {83, L"server text"},
        {56, TranslateStringID(L"IDS_PWD_CONFIRM_OLD_NOT_CORRECT")},
        {31, TranslateStringID(L"IDS_BUDDY_SERVERERROR_1")},
        {63, TranslateStringID(L"IDS_BUDDY_SERVERERROR_1")},
        {1, TranslateStringID(L"IDS_BUDDY_SERVERERROR_1")},
        {82, TranslateStringID(L"IDS_BUDDY_SERVERERROR_82")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        klhelper::BCommand response(1);
        response.AddParam(14, std::wstring(L"server text"));
        if (c.message != 0)
        {
            response.AddParamUInt(3, c.message);
        }
        EXPECT_EQ(BuddyValues::ReadResponseText(response), c.expected);
    }
}

}  // namespace
}  // namespace klgui
