#include "ipc/desktop/InputRecorder.h"

#include <cstdio>

#include "codec/keyboard/KeySender.h"
#include "core/logging/Logging.h"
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

std::string Hex(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%0*X", digits, value);
    return text;
}

// As the receiving keyboard reads it: a reset, else one UTF-16 unit, else a
// key with both flags; each parameter counts only with its exact width.
std::optional<std::string> DescribeKey(const klhelper::BCommand& command)
{
    if (command.GetParamUInt(kKeyParamReset).first == 4)
    {
        return std::string("key reset");
    }
    const auto unicode = command.GetParamUInt(kKeyParamUnicode);
    if (unicode.first == 4)
    {
        return "key unicode U+" + Hex(unicode.second & 0xFFFF, 4);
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
    return std::string(keyUp.second ? "key up 0x" : "key down 0x") + Hex(key.second, 2) +
           (extended.second ? " extended" : "");
}

// The remote screen's mouse command: buttons and a position always, the
// wheel and its direction when the sender put them in.
std::optional<std::string> DescribeMouse(const klhelper::BCommand& command)
{
    const auto buttons = command.GetParamUInt(kMouseParamButtons);
    const auto x = command.GetParamInt(kMouseParamX);
    const auto y = command.GetParamInt(kMouseParamY);
    if (buttons.first != 4 || x.first != 4 || y.first != 4)
    {
        return std::nullopt;
    }
    std::string line = "mouse " + std::to_string(x.second) + "," + std::to_string(y.second) +
                       " buttons=" + std::to_string(buttons.second);
    const auto wheel = command.GetParamInt(kMouseParamWheel);
    if (wheel.first == 4 && wheel.second != 0)
    {
        line += " wheel=" + std::to_string(wheel.second);
        const auto horizontal = command.GetParamBool(kMouseParamHorizontal);
        if (horizontal.first == 1 && horizontal.second)
        {
            line += " horizontal";
        }
    }
    return line;
}

}  // namespace

InputRecorder::InputRecorder(std::ostream& out) : m_out(out) {}

std::optional<std::string> InputRecorder::Describe(const klhelper::BCommand& command)
{
    const auto commandClass = command.GetParamUChar(klhelper::BCommand::kParamCommandClass);
    if (commandClass.first != 1 || commandClass.second != kSessionClass)
    {
        return std::nullopt;
    }
    switch (command.GetCommandType())
    {
        case kKeyCommandType:
            return DescribeKey(command);
        case kMouseCommandType:
            return DescribeMouse(command);
        default:
            return std::nullopt;
    }
}

bool InputRecorder::Record(const klhelper::BCommand& command)
{
    const auto line = Describe(command);
    if (!line)
    {
        klhelper::Log(klhelper::LogFormat(L"InputRecorder: command %1% is no key or mouse "
                                          L"command, not recorded") %
                          static_cast<int>(command.GetCommandType()),
                      klhelper::LogLevelInfo);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_out << *line << '\n';
    m_out.flush();
    return true;
}

}  // namespace klshared
