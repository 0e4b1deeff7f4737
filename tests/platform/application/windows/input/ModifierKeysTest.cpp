#include "platform/application/windows/input/ModifierKeys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{
namespace
{

// The "hold" line sets the keys held for every window and prints them when
// they change; a line that names no keys holds what was held.
TEST(ModifierKeysTest, HoldLinesSetTheHeldKeysAndPrintTheirChange)
{
    SetHeldModifierFlags(0);
    struct Case
    {
        std::string line;
        std::optional<std::uint32_t> flags;  // none: refused, the keys stay
        std::string printed;
    };
    const Case cases[] = {
        {"hold shift control", kShiftKeyFlag | kControlKeyFlag, "[modifier keys] shift control\n"},
        {"hold control shift", kShiftKeyFlag | kControlKeyFlag, ""},
        {"hold none", 0, "[modifier keys] none\n"},
        {"hold Control", kControlKeyFlag, "[modifier keys] control\n"},
        {"hold command option shift", kShiftKeyFlag | kOptionKeyFlag | kCommandKeyFlag,
         "[modifier keys] shift option command\n"},
        {"hold shift  shift", kShiftKeyFlag, "[modifier keys] shift\n"},
        {"hold capslock", std::nullopt, ""},
        {"hold none shift", std::nullopt, ""},
        {"hold ", std::nullopt, ""},
        {"hold", std::nullopt, ""},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.line);
        const std::uint32_t before = HeldModifierFlags();
        testing::internal::CaptureStdout();
        const WindowCommandAnswer answer = HandleWindowCommandLine(each.line);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), each.printed);
        EXPECT_EQ(answer.acted, each.flags.has_value());
        EXPECT_EQ(HeldModifierFlags(), each.flags.value_or(before));
        if (!each.flags)
        {
            EXPECT_FALSE(answer.refusal.empty());
        }
    }
    EXPECT_EQ(HandleWindowCommandLine("hold capslock").refusal,
              "no keys \"capslock\"; keys: shift, control, option, command, or none alone");
    EXPECT_EQ(HandleWindowCommandLine("hold").refusal,
              "usage: hold <keys: shift, control, option, command> | none");
    SetHeldModifierFlags(0);
}

TEST(ModifierKeysTest, NamesOfFlagsWords)
{
    EXPECT_EQ(ModifierKeyNames(0), "none");
    EXPECT_EQ(ModifierKeyNames(0x1), "none") << "other bits are not named";
    EXPECT_EQ(ModifierKeyNames(kControlKeyFlag | kShiftKeyFlag | 0x1), "shift control");
    EXPECT_EQ(kShiftKeyFlag, 0x20000u);
    EXPECT_EQ(kControlKeyFlag, 0x40000u);
}

}  // namespace
}  // namespace klplatform
