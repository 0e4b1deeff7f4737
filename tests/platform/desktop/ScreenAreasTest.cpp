#include "platform/desktop/ScreenAreas.h"

#include <gtest/gtest.h>

namespace klplatform
{
namespace
{

TEST(ScreenAreasTest, DamagedAreasAreClippedToTheScreenAndEmptyOnesDropped)
{
    const struct
    {
        const char* name;
        std::vector<ScreenArea> damaged;
        std::vector<ScreenArea> clipped;
    } cases[] = {
        {"inside", {{10, 20, 30, 40}}, {{10, 20, 30, 40}}},
        {"over the top left", {{-5, -7, 3, 4}}, {{0, 0, 3, 4}}},
        {"over the bottom right", {{90, 50, 120, 70}}, {{90, 50, 100, 60}}},
        {"outside", {{100, 0, 110, 10}, {0, 60, 10, 70}}, {}},
        {"empty", {{5, 5, 5, 9}, {5, 5, 9, 5}}, {}},
        {"order kept", {{50, 0, 60, 10}, {0, 0, 10, 10}}, {{50, 0, 60, 10}, {0, 0, 10, 10}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClipToScreen(c.damaged, 100, 60), c.clipped);
    }
}

TEST(ScreenAreasTest, TheRowsOfAreasAreDisjointSortedRunsWithTouchingOnesJoined)
{
    const struct
    {
        const char* name;
        std::vector<ScreenArea> areas;
        std::vector<ScreenRows> rows;
    } cases[] = {
        {"none", {}, {}},
        {"one", {{3, 10, 8, 20}}, {{10, 20}}},
        {"apart, given bottom first", {{0, 50, 5, 60}, {0, 10, 5, 20}}, {{10, 20}, {50, 60}}},
        {"overlapping", {{0, 10, 5, 30}, {40, 25, 50, 35}}, {{10, 35}}},
        {"touching", {{0, 10, 5, 20}, {0, 20, 5, 30}}, {{10, 30}}},
        {"one inside another", {{0, 10, 5, 50}, {7, 20, 9, 30}}, {{10, 50}}},
        {"empty ones left out", {{0, 10, 0, 50}, {0, 60, 5, 61}}, {{60, 61}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RowsOf(c.areas), c.rows);
    }
}

}  // namespace
}  // namespace klplatform
