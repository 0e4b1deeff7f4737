#include "core/bytes/BlockMove.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace klhelper
{
namespace
{

// Moves within one block, as a rectangle moves within a picture: the result
// must be the C library's memmove, also where the move goes in pieces
// (4 KiB and more, destination 1 to 31 bytes after the source modulo a page)
// and the two ranges overlap either way.
TEST(BlockMoveTest, MovesAsMemmoveDoesAtEveryDistance)
{
    struct Case
    {
        const char* name;
        std::size_t destination;
        std::size_t source;
        std::size_t count;
    };
    const Case cases[] = {
        {"small, overlapping forward", 16, 0, 100},
        {"4 KiB, 16 after, overlapping", 16, 0, 4096},
        {"one page and a part, 28 after, overlapping", 28, 0, 4096 + 777},
        {"rows eight apart and 16 to the right", 8 * 7680 + 16, 0, 7680 - 64},
        {"16 after modulo a page, moving back", 0, 4096 - 16, 9000},
        {"31 after modulo a page, moving back, overlapping", 4127, 8192, 12345},
        {"1 after", 1, 0, 5000},
        {"32 after: one copy", 32, 0, 5000},
        {"same page offset", 4096, 0, 5000},
        {"nothing", 16, 0, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<std::uint8_t> moved(80000);
        for (std::size_t i = 0; i < moved.size(); ++i)
        {
            moved[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
        }
        std::vector<std::uint8_t> expected = moved;
        std::memmove(expected.data() + test.destination, expected.data() + test.source, test.count);
        MoveBlock(moved.data() + test.destination, moved.data() + test.source, test.count);
        EXPECT_TRUE(moved == expected);
    }
}

}  // namespace
}  // namespace klhelper
