#include "ipc/desktop/screen/ChangedRows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace klshared
{
namespace
{

using klplatform::ScreenArea;

// An 8 x 8 picture of 32-bit pixels, each its own number plus `base`.
std::vector<std::uint8_t> Picture(std::uint32_t base)
{
    std::vector<std::uint8_t> bytes(8 * 8 * 4);
    for (std::uint32_t pixel = 0; pixel < 64; ++pixel)
    {
        const std::uint32_t value = base + pixel;
        std::memcpy(bytes.data() + pixel * 4, &value, 4);
    }
    return bytes;
}

std::uint32_t At(const std::vector<std::uint8_t>& picture, int x, int y)
{
    std::uint32_t value = 0;
    std::memcpy(&value, picture.data() + (y * 8 + x) * 4, 4);
    return value;
}

// The rows that differ are copied and told in runs; with `exact` every
// row of the area is; nothing outside the area is touched either way.
TEST(ChangedRowsTest, CopiesAndTellsTheRunsOfRowsThatDiffer)
{
    const std::vector<std::uint8_t> source = Picture(1000);
    const struct
    {
        const char* name;
        std::vector<int> differing;
        bool exact;
        std::vector<ScreenArea> runs;
    } cases[] = {
        {"nothing differs", {}, false, {}},
        {"two runs, one at the bottom", {2, 3, 6}, false, {{1, 2, 5, 4}, {1, 6, 5, 7}}},
        {"a run to the area's end", {5, 6}, false, {{1, 5, 5, 7}}},
        {"exact: every row", {}, true, {{1, 1, 5, 7}}},
    };
    const ScreenArea area{1, 1, 5, 7};
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        std::vector<std::uint8_t> target = source;
        for (const int row : each.differing)
        {
            // One pixel of the row differs, at the area's right edge.
            const std::uint32_t other = 7;
            std::memcpy(target.data() + (row * 8 + 4) * 4, &other, 4);
        }
        // Outside the area: never copied.
        const std::uint32_t outside = 9;
        std::memcpy(target.data() + (3 * 8 + 6) * 4, &outside, 4);
        EXPECT_EQ(CopyChangedRows(target.data(), 32, source.data(), 32, area, each.exact),
                  each.runs);
        for (int y = 0; y < 8; ++y)
        {
            for (int x = 0; x < 8; ++x)
            {
                const bool inside = x >= 1 && x < 5 && y >= 1 && y < 7;
                if (inside)
                {
                    EXPECT_EQ(At(target, x, y), At(source, x, y)) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(At(target, 6, 3), 9u);
    }
}

}  // namespace
}  // namespace klshared
