#include "ipc/desktop/input/PartnerInputCommand.h"

#include "codec/keyboard/KeySender.h"
#include "core/wire/BCommand.h"

namespace klshared
{
namespace
{

constexpr std::uint8_t kSessionClass = 4;
constexpr std::uint8_t kMouseCommandType = 4;
constexpr std::uint8_t kMouseParamButtons = 0;
constexpr std::uint8_t kMouseParamX = 1;
constexpr std::uint8_t kMouseParamY = 2;
constexpr std::uint8_t kMouseParamWheel = 3;
constexpr std::uint8_t kMouseParamHorizontal = 4;

// As the receiving keyboard reads it: a reset, else one UTF-16 unit, else a
// key with both flags.
std::optional<PartnerInputCommand> ReadKey(const klhelper::BCommand& command)
{
    PartnerInputCommand input;
    if (command.GetParamUInt(kKeyParamReset).first == 4)
    {
        input.kind = PartnerInputCommand::Kind::KeyReset;
        return input;
    }
    const auto unicode = command.GetParamUInt(kKeyParamUnicode);
    if (unicode.first == 4)
    {
        input.kind = PartnerInputCommand::Kind::KeyUnicode;
        input.code = unicode.second & 0xFFFF;
        return input;
    }
    const auto keyUp = command.GetParamBool(kKeyParamKeyUp);
    const auto extended = command.GetParamBool(kKeyParamExtended);
    if (keyUp.first != 1 || extended.first != 1)
    {
        return std::nullopt;
    }
    auto key = command.GetParamUInt(kKeyParamSpecificKey);
    if (key.first != 4)
    {
        key = command.GetParamUInt(kKeyParamVirtualKey);
    }
    if (key.first != 4)
    {
        return std::nullopt;
    }
    input.kind = PartnerInputCommand::Kind::Key;
    input.code = key.second;
    input.keyUp = keyUp.second;
    input.extended = extended.second;
    return input;
}

// The remote screen's mouse command: buttons and a position always, the
// wheel and its direction when the sender put them in.
std::optional<PartnerInputCommand> ReadMouse(const klhelper::BCommand& command)
{
    const auto buttons = command.GetParamUInt(kMouseParamButtons);
    const auto x = command.GetParamInt(kMouseParamX);
    const auto y = command.GetParamInt(kMouseParamY);
    if (buttons.first != 4 || x.first != 4 || y.first != 4)
    {
        return std::nullopt;
    }
    PartnerInputCommand input;
    input.buttons = buttons.second;
    input.x = x.second;
    input.y = y.second;
    const auto wheel = command.GetParamInt(kMouseParamWheel);
    if (wheel.first == 4)
    {
        input.wheel = wheel.second;
        const auto horizontal = command.GetParamBool(kMouseParamHorizontal);
        input.horizontal = horizontal.first == 1 && horizontal.second;
    }
    return input;
}

}  // namespace

std::optional<PartnerInputCommand> ReadPartnerInput(const klhelper::BCommand& command)
{
    const auto commandClass = command.GetParamUChar(klhelper::BCommand::kParamCommandClass);
    if (commandClass.first != 1 || commandClass.second != kSessionClass)
    {
        return std::nullopt;
    }
    switch (command.GetCommandType())
    {
        case kKeyCommandType:
            return ReadKey(command);
        case kMouseCommandType:
            return ReadMouse(command);
        default:
            return std::nullopt;
    }
}

}  // namespace klshared
