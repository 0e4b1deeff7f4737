#include "ipc/desktop/screen/HiddenWindows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/wire/BCommand.h"

namespace klshared
{
namespace
{

klhelper::BCommand Change(std::uint8_t type, std::uint8_t commandClass,
                          const std::vector<std::uint8_t>& window,
                          std::optional<std::uint32_t> operation)
{
    klhelper::BCommand command(type, commandClass, nullptr);
    command.AddParam(2, window.data(), static_cast<std::int32_t>(window.size()));
    if (operation)
    {
        command.AddParamUInt(4, *operation);
    }
    return command;
}

TEST(HiddenWindowsTest, TheInterfacesBlacklistChangesAreReadAndTakenOnce)
{
    const std::vector<std::uint8_t> window = {0x07, 0x00, 0xC0, 0x01, 0, 0, 0, 0};
    const struct
    {
        const char* name;
        klhelper::BCommand command;
        std::optional<bool> add;
    } cases[] = {
        {"add", Change(20, 1, window, 20), true},
        {"remove", Change(20, 1, window, 21), false},
        {"another operation", Change(20, 1, window, 22), std::nullopt},
        {"no operation", Change(20, 1, window, std::nullopt), std::nullopt},
        {"a short window number", Change(20, 1, {7, 0, 0xC0, 1}, 20), std::nullopt},
        {"another type", Change(21, 1, window, 20), std::nullopt},
        {"another class", Change(20, 2, window, 20), std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto change = HiddenWindows::ReadChange(c.command);
        ASSERT_EQ(change.has_value(), c.add.has_value());
        if (change)
        {
            EXPECT_EQ(change->window, 0x1C00007u);
            EXPECT_EQ(change->add, *c.add);
        }
    }

    HiddenWindows hidden;
    EXPECT_TRUE(hidden.Apply({0x1C00007, true}));
    EXPECT_FALSE(hidden.Apply({0x1C00007, true}));
    EXPECT_TRUE(hidden.Apply({0x2A, true}));
    std::uint64_t version = 0;
    EXPECT_EQ(hidden.Get(version), (std::vector<std::uint64_t>{0x2A, 0x1C00007}));
    EXPECT_EQ(version, 2u);
    EXPECT_TRUE(hidden.Apply({0x2A, false}));
    EXPECT_FALSE(hidden.Apply({0x2A, false}));
    EXPECT_EQ(hidden.Get(version), std::vector<std::uint64_t>{0x1C00007});
}

}  // namespace
}  // namespace klshared
