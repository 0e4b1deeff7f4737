#include "crypto/random/RandomNumber.h"

#include <gtest/gtest.h>

#include <set>

namespace klhelper
{
namespace
{

TEST(RandomNumberTest, StaysWithinTheBounds)
{
    EXPECT_EQ(GetRandomNumber(42, 42), 42u);
    EXPECT_EQ(GetRandomNumber(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 200; ++i)
    {
        const std::uint32_t value = GetRandomNumber(10, 13);
        EXPECT_GE(value, 10u);
        EXPECT_LE(value, 13u);
        seen.insert(value);
        const std::uint32_t swapped = GetRandomNumber(13, 10);  // bounds in either order
        EXPECT_GE(swapped, 10u);
        EXPECT_LE(swapped, 13u);
    }
    EXPECT_EQ(seen.size(), 4u);  // 200 draws miss a value with probability about 4e-25
}

}  // namespace
}  // namespace klhelper
