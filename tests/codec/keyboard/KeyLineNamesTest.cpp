#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "codec/keyboard/KeyCodeMap.h"
#include "platform/application/windows/input/WindowInput.h"

namespace klshared
{
namespace
{

// Each name that a "key" line takes reaches the partner as the Windows
// virtual key of that name (the values of WinUser.h), through the one table
// between key codes and virtual keys ("space" goes as the character it
// types, as the other characters do).
TEST(KeyLineNamesTest, EachNamedKeyIsSentAsItsWindowsVirtualKey)
{
    struct Case
    {
        const char* name;
        std::uint32_t virtualKey;
    };
    const Case cases[] = {
        {"return", 0x0D}, {"tab", 0x09},    {"backspace", 0x08}, {"escape", 0x1B}, {"delete", 0x2E},
        {"left", 0x25},   {"up", 0x26},     {"right", 0x27},     {"down", 0x28},   {"home", 0x24},
        {"end", 0x23},    {"pageup", 0x21}, {"PageDown", 0x22},  {"f1", 0x70},     {"f2", 0x71},
        {"f3", 0x72},     {"f4", 0x73},     {"f5", 0x74},        {"f6", 0x75},     {"f7", 0x76},
        {"f8", 0x77},     {"f9", 0x78},     {"f10", 0x79},       {"F11", 0x7A},    {"f12", 0x7B},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::optional<klplatform::KeyInput> input = klplatform::KeyInputForName(test.name);
        ASSERT_TRUE(input.has_value());
        EXPECT_EQ(KeyCodeMap::Instance().VirtualKeyForKeyCode(input->keyCode), test.virtualKey);
    }
    EXPECT_FALSE(klplatform::KeyInputForName("f13").has_value());
    EXPECT_FALSE(klplatform::KeyInputForName("page").has_value());
}

}  // namespace
}  // namespace klshared
