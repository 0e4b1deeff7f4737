#include "core/master/RSResponseToRequestMap.h"

#include <gtest/gtest.h>

#include <map>

namespace klhelper
{
namespace
{

// The command types are protocol values: spot checks across the whole range,
// including 50, which is out of name order.
TEST(RSResponseToRequestMapTest, CommandTypeValues)
{
    EXPECT_EQ(RSCmdEmpty, 0);
    EXPECT_EQ(RSCmdRequestSessionResponse, 2);
    EXPECT_EQ(RSCmdSessionEnd, 15);
    EXPECT_EQ(RSCmdSetProcessUpdateIntervalResponse, 41);
    EXPECT_EQ(RSCmdRequestScreenshotResponse, 49);
    EXPECT_EQ(RSCmdSubscribeModulesConfirmedResponse, 50);
    EXPECT_EQ(RSCmdEmailConfigurationOperation, 51);
    EXPECT_EQ(RSCmdSendAccessControls, 58);
    EXPECT_EQ(RSCmdExpandScreenGrabbingResponse, 64);
    EXPECT_EQ(sizeof(RSCmdType), 1u);
}

TEST(RSResponseToRequestMapTest, FindRequestOverEveryType)
{
    const std::map<int, int> pairs = {
        {2, 1},   {4, 3},   {6, 5},   {58, 58}, {13, 12}, {15, 13}, {8, 7},   {50, 9},  {11, 10},
        {21, 20}, {23, 22}, {26, 25}, {28, 27}, {30, 29}, {32, 31}, {35, 34}, {37, 36}, {43, 42},
        {52, 51}, {54, 53}, {56, 55}, {45, 44}, {47, 46}, {39, 38}, {62, 61}, {64, 63}};
    ASSERT_EQ(pairs.size(), 26u);

    const RSResponseToRequestMap map;
    for (int type = 0; type < 256; ++type)
    {
        const auto pair = pairs.find(type);
        const int expected = pair == pairs.end() ? RSCmdEmpty : pair->second;
        EXPECT_EQ(map.FindRequest(static_cast<RSCmdType>(type)), expected) << "type " << type;
    }
}

}  // namespace
}  // namespace klhelper
