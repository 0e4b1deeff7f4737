#include "core/master/MessageAction.h"

#include <gtest/gtest.h>

#include <string>

namespace klhelper
{
namespace
{

std::string U32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

std::string Text(const std::u16string& units)
{
    std::string bytes{static_cast<char>(units.size()), static_cast<char>(units.size() >> 8)};
    for (char16_t unit : units)
    {
        bytes += {static_cast<char>(unit), static_cast<char>(unit >> 8)};
    }
    return bytes;
}

MessageAction Parse(const std::string& bytes)
{
    return ParseMessageAction(
        ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

TEST(MessageActionTest, DecodesEveryFieldAndKeepsUnitsAsCharacters)
{
    const std::string record = U32(2) + U32(77) + U32(4) + Text(u"Open \xd83d\xde00") +
                               Text(u"https://example.test/") + U32(9);
    const MessageAction action = Parse(record);
    EXPECT_EQ(action.buttonId, 2u);
    EXPECT_EQ(action.secondValue, 77u);
    EXPECT_EQ(action.actionType, 4u);
    EXPECT_EQ(action.label, (std::wstring{L'O', L'p', L'e', L'n', L' ', 0xd83d, 0xde00}));
    EXPECT_EQ(action.argument, L"https://example.test/");
    EXPECT_EQ(action.lastValue, 9u);
}

TEST(MessageActionTest, MissingOrTruncatedFieldsStayEmpty)
{
    const std::string full = U32(1) + U32(2) + U32(3) + Text(u"Yes") + Text(u"arg") + U32(5);
    const struct
    {
        std::size_t keep;
        std::uint32_t buttonId, actionType, lastValue;
        std::wstring label, argument;
    } cases[] = {
        {0, 0, 0, 0, L"", L""},
        {2, 0, 0, 0, L"", L""},    // half an integer
        {12, 1, 3, 0, L"", L""},   // no texts
        {16, 1, 3, 0, L"Y", L""},  // text cut after one of three units
        {17, 1, 3, 0, L"Y", L""},  // and half a unit
        {18, 1, 3, 0, L"Ye", L""},
        {full.size() - 1, 1, 3, 0, L"Yes", L"arg"},
        {full.size(), 1, 3, 5, L"Yes", L"arg"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keep);
        const MessageAction action = Parse(full.substr(0, c.keep));
        EXPECT_EQ(action.buttonId, c.buttonId);
        EXPECT_EQ(action.actionType, c.actionType);
        EXPECT_EQ(action.label, c.label);
        EXPECT_EQ(action.argument, c.argument);
        EXPECT_EQ(action.lastValue, c.lastValue);
    }
    EXPECT_EQ(ParseMessageAction(ByteArrayTuple()).label, L"");
}

}  // namespace
}  // namespace klhelper
