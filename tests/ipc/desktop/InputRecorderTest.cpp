#include "ipc/desktop/input/InputRecorder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "codec/keyboard/KeySender.h"
#include "core/wire/BCommand.h"

namespace
{

using klhelper::BCommand;
using klshared::InputRecorder;

// The mouse command as the remote screen's panel writes it.
BCommand MouseCommand(std::uint32_t buttons, std::int32_t x, std::int32_t y, std::int32_t wheel,
                      bool horizontal)
{
    BCommand command(4, klhelper::ParticipantIdentifier(7));
    command.AddParamUInt(0, buttons);
    command.AddParamUInt(1, static_cast<std::uint32_t>(x));
    command.AddParamUInt(2, static_cast<std::uint32_t>(y));
    command.AddParamUInt(3, static_cast<std::uint32_t>(wheel));
    const std::uint8_t flag = horizontal ? 1 : 0;
    command.AddParam(4, &flag, 1);
    return command;
}

TEST(InputRecorderTest, KeysAndMouseCommandsAreRecordedInTheOrderTheyArrive)
{
    // The key commands come from the product's own key sender, as a
    // supporter's keyboard makes them.
    std::vector<BCommand> commands;
    klshared::KeySender sender({});
    sender.SetSendKeySlot([&commands](const BCommand& command, std::int64_t)
                          { commands.push_back(command); });
    commands.push_back(MouseCommand(0, 120, 45, 0, false));
    commands.push_back(MouseCommand(1, 120, 45, 0, false));
    sender.SendVirtualKey(0xA1, 0, true, true);  // right shift down
    sender.SendUnicode(0x00E9, 0);
    sender.SendVirtualKey(0x41, 0, false);  // 'A' down and up
    sender.SendVirtualKey(0xA1, 0, true, false);
    commands.push_back(MouseCommand(0, -8, 2000, -3, true));
    commands.push_back(MouseCommand(16, 5, 6, 120, false));
    commands.push_back(klshared::KeySender::MakeResetCommand());

    std::ostringstream out;
    InputRecorder recorder(out);
    for (const BCommand& command : commands)
    {
        EXPECT_TRUE(recorder.Record(command));
    }
    EXPECT_EQ(out.str(),
              "mouse 120,45 buttons=0\n"
              "mouse 120,45 buttons=1\n"
              "key down 0xA1 extended\n"
              "key unicode U+00E9\n"
              "key down 0x41\n"
              "key up 0x41\n"
              "key up 0xA1 extended\n"
              "mouse -8,2000 buttons=0 wheel=-3 horizontal\n"
              "mouse 5,6 buttons=16 wheel=120\n"
              "key reset\n");
}

TEST(InputRecorderTest, CommandsThatAreNoKeyOrMouseCommandAreNotRecorded)
{
    struct Case
    {
        const char* what;
        BCommand command;
    };
    auto withParam = [](BCommand command, std::uint8_t number, std::vector<std::uint8_t> bytes)
    {
        command.RemoveParam(number);
        command.AddParam(number, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        return command;
    };
    BCommand keyWithoutFlags(8, 1u);
    keyWithoutFlags.AddParamUInt(0, 0x41);
    BCommand keyWithoutKey(8, 1u);
    keyWithoutKey = withParam(keyWithoutKey, 2, {0});
    keyWithoutKey = withParam(keyWithoutKey, 4, {0});
    BCommand mouseWithoutY(4, 1u);
    mouseWithoutY.AddParamUInt(0, 1);
    mouseWithoutY.AddParamUInt(1, 10);
    BCommand otherClass(8, 2, nullptr);
    otherClass.AddParamUInt(5, 1);
    BCommand otherType(14, 1u);
    otherType.AddParamUInt(0, 1);
    otherType.AddParamUInt(1, 2);
    const Case cases[] = {
        {"a key without its flags", keyWithoutFlags},
        {"a key with flags but no key", keyWithoutKey},
        {"a unicode unit of two bytes", withParam(BCommand(8, 1u), 1, {0x41, 0})},
        {"a reset of one byte", withParam(BCommand(8, 1u), 5, {1})},
        {"a key flag of four bytes",
         withParam(withParam(withParam(BCommand(8, 1u), 0, {0x41, 0, 0, 0}), 4, {0}), 2,
                   {0, 0, 0, 0})},
        {"a mouse command without y", mouseWithoutY},
        {"a mouse position of two bytes", withParam(MouseCommand(0, 1, 2, 0, false), 1, {1, 0})},
        {"a key command of another class", otherClass},
        {"a window selection", otherType},
        {"no class at all", withParam(BCommand(8), 5, {1, 0, 0, 0})},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.what);
        std::ostringstream out;
        InputRecorder recorder(out);
        EXPECT_FALSE(InputRecorder::Describe(each.command));
        EXPECT_FALSE(recorder.Record(each.command));
        EXPECT_EQ(out.str(), "");
    }
}

}  // namespace
