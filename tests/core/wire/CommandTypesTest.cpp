#include "core/wire/CommandTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace klhelper
{
namespace
{

TEST(CommandTypesTest, Names)
{
    const std::pair<std::int16_t, const wchar_t*> cases[] = {
        {10, L"CMD_IDENTIFY"},
        {46, L"CMD_BUDDY"},
        {49, L"CMD_BUDDY_ENCRYPTED"},
        {53, L"CMD_ENDSESSION"},
        {114, L"CMD_REQUESTENCRYPTION2"},
        {12, L"12"},
        {0, L"0"},
        {115, L"CMD_UDP_ACK2"},
        {116, L"116"},
        {-1, L"-1"},
    };
    for (const auto& [type, name] : cases)
    {
        EXPECT_EQ(CommandToString(type), name) << "type " << type;
    }
    int named = 0;
    for (int type = -32768; type <= 32767; ++type)
    {
        const auto value = static_cast<std::int16_t>(type);
        named += CommandToString(value) != std::to_wstring(value) ? 1 : 0;
    }
    EXPECT_EQ(named, 67);
}

TEST(CommandTypesTest, Predicates)
{
    const std::int16_t unscrambled[] = {46, 71, 72, 92, 99, 106, 107};
    const std::int16_t unsequenced[] = {55, 56, 63};
    const auto in = [](std::int16_t type, const auto& list)
    { return std::find(std::begin(list), std::end(list), type) != std::end(list); };
    for (int type = -5; type <= 300; ++type)
    {
        const auto value = static_cast<std::int16_t>(type);
        SCOPED_TRACE(type);
        EXPECT_EQ(IsBitScrambledCommand(value), !in(value, unscrambled));
        EXPECT_EQ(IsSequencedCommand(value), !in(value, unsequenced));
        EXPECT_EQ(IsDataStreamCommand(value), type == 107 || type == 112);
        EXPECT_EQ(IsMeetingControlCommand(value), type == 57);
    }
    EXPECT_TRUE(IsChannelCompressed(136));
    EXPECT_FALSE(IsChannelCompressed(0x80));
    EXPECT_TRUE(IsChannelCompressed(0x08));
}

}  // namespace
}  // namespace klhelper
