#include "app/ui/ModifierKeys.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/input/ModifierKeys.h"

namespace klui
{
namespace
{

TEST(ModifierKeysTest, DraggedShapesFollowShiftAloneAndControlAlone)
{
    const std::uint32_t shift = GetShiftKeyMask();
    const std::uint32_t control = GetControlKeyMask();
    EXPECT_EQ(shift, 0x20000u);
    EXPECT_EQ(control, 0x40000u);
    struct Case
    {
        ShapePoint current;
        std::uint32_t flags;
        ShapePoint first;
        ShapePoint second;
    };
    const ShapePoint press{10, 10};
    const Case cases[] = {
        {{40, 20}, control, {10, 10}, {20, 20}},
        {{0, 50}, control, {10, 10}, {0, 20}},
        {{40, 20}, shift, {-20, 0}, {40, 20}},
        {{40, 20}, shift | control, {10, 10}, {40, 20}},
        // Beyond the four: no key, a key with another flag, the other
        // directions of the diagonal.
        {{40, 20}, 0, {10, 10}, {40, 20}},
        {{40, 20}, control | klplatform::kCommandKeyFlag, {10, 10}, {40, 20}},
        {{40, 20}, shift | klplatform::kOptionKeyFlag, {10, 10}, {40, 20}},
        {{-20, 0}, control, {10, 10}, {0, 0}},
        {{15, -30}, control, {10, 10}, {15, 5}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << each.current.x << "," << each.current.y << " flags " << each.flags);
        const ShapeCorners corners = ShapeCornersForModifiers(press, each.current, each.flags);
        EXPECT_EQ(corners.first, each.first);
        EXPECT_EQ(corners.second, each.second);
    }
}

TEST(ModifierKeysTest, TheCurrentFlagsAreTheKeysTheHoldLineHolds)
{
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("hold control").acted);
    const ShapeCorners corners =
        ShapeCornersForModifiers({10, 10}, {40, 20}, GetCurrentModifierFlags());
    EXPECT_EQ(corners.second, (ShapePoint{20, 20}));
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("hold shift control").acted);
    EXPECT_EQ(GetCurrentModifierFlags(), GetShiftKeyMask() | GetControlKeyMask());
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("hold none").acted);
    EXPECT_EQ(GetCurrentModifierFlags(), 0u);
}

}  // namespace
}  // namespace klui
