#include "ipc/desktop/input/InputRecorder.h"

#include <cstdio>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "ipc/desktop/input/PartnerInputCommand.h"

namespace klshared
{
namespace
{

std::string Hex(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%0*X", digits, value);
    return text;
}

std::string DescribeMouse(const PartnerInputCommand& input)
{
    std::string line = "mouse " + std::to_string(input.x) + "," + std::to_string(input.y) +
                       " buttons=" + std::to_string(input.buttons);
    if (input.wheel != 0)
    {
        line += " wheel=" + std::to_string(input.wheel);
        if (input.horizontal)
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
    const auto input = ReadPartnerInput(command);
    if (!input)
    {
        return std::nullopt;
    }
    switch (input->kind)
    {
        case PartnerInputCommand::Kind::KeyReset:
            return std::string("key reset");
        case PartnerInputCommand::Kind::KeyUnicode:
            return "key unicode U+" + Hex(input->code, 4);
        case PartnerInputCommand::Kind::Key:
            return std::string(input->keyUp ? "key up 0x" : "key down 0x") + Hex(input->code, 2) +
                   (input->extended ? " extended" : "");
        case PartnerInputCommand::Kind::Mouse:
            return DescribeMouse(*input);
    }
    return std::nullopt;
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
