#include "core/identity/ThreeValuedAttribute.h"

#include <gtest/gtest.h>

namespace klhelper
{
namespace
{

TEST(ThreeValuedAttributeTest, ClampAndIdentity)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0}, {1, 1}, {2, 2},
                                                             {3, 2}, {7, 2}, {0xFFFFFFFFu, 2}};
    for (const auto& [value, clamped] : cases)
    {
        EXPECT_EQ(ClampEnum0To2(value), clamped) << "value " << value;
    }
    EXPECT_EQ(Identity(2), 2);
    EXPECT_EQ(Identity(-1), -1);
}

}  // namespace
}  // namespace klhelper
