/*
 * Checks that access is granted when the flags contain all required bits, looking at the lowest
 * five bits alone.
 */
#include "core/system/AccessFlags.h"

#include <gtest/gtest.h>

namespace
{

TEST(AccessFlagsTest, AllowedWhenTheFlagsHoldEveryRequiredBit)
{
    struct Case
    {
        std::uint32_t flags;
        std::uint32_t required;
        bool allowed;
    };
    // 25 is 16 + 8 + 1: 15 lacks the 16 and 24 lacks the 1. A requirement of 0x20 leaves nothing
    // to check and is allowed.
    const Case cases[] = {
        {25, 25, true},         {31, 25, true}, {15, 25, false}, {24, 25, false},
        {0, 0, true},           {0, 25, false}, {1, 1, true},    {0x20 | 25, 25, true},
        {25, 0x20, true},  // bits above 16 are not access bits
        {0xFFFFFFE0, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.flags) + " / " + std::to_string(c.required));
        EXPECT_EQ(c.allowed, klhelper::IsAccessAllowedByFlags(c.flags, c.required));
    }
}

}  // namespace
