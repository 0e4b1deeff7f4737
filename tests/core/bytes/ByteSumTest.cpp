#include "core/bytes/ByteSum.h"

#include <gtest/gtest.h>

#include <vector>

namespace klhelper
{
namespace
{

TEST(ByteSumTest, SumsUnsignedBytesAndWraps)
{
    const std::uint8_t twoFF[] = {0xFF, 0xFF};
    EXPECT_EQ(ByteSum(twoFF, 2), 510);
    EXPECT_EQ(ByteSum(twoFF, 0), 0);
    EXPECT_EQ(ByteSum(nullptr, 3), 0);
    // 2^24 + 1 bytes of 0x80 sum to 2^31 + 128, which wraps negative.
    const std::vector<std::uint8_t> many((1u << 24) + 1, 0x80);
    EXPECT_EQ(ByteSum(many.data(), many.size()), static_cast<std::int32_t>(0x80000080u));
}

}  // namespace
}  // namespace klhelper
