/*
 * Sorts the link's commands for scheduling, by class first and by type only within that class,
 * because type numbers are not unique across classes.
 */
#include "ipc/IpcLinkMessages.h"

#include "core/wire/BCommand.h"

namespace klinterprocessbase
{
std::uint8_t GetCommandClass(const klhelper::BCommand& command)
{
    return command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second;
}

bool IsExemptFromHolding(const klhelper::BCommand& command)
{
    if (GetCommandClass(command) != ClassControl)
    {
        return false;
    }
    switch (command.GetCommandType())
    {
        case 1:
        case 2:
        case 3:
        case 12:
        case 22:
        case 45:
        case 96:
        case 103:
            return true;
        default:
            return false;
    }
}

bool IsVoiceCommand(const klhelper::BCommand& command)
{
    if (GetCommandClass(command) != ClassSession)
    {
        return false;
    }
    const std::uint8_t type = command.GetCommandType();
    // Type 45 is also in the control list above: the class test keeps a control command 45 from
    // being taken for voice.
    return (type >= 41 && type <= 45) || type == 50 || type == 54 || (type >= 84 && type <= 87);
}

}  // namespace klinterprocessbase
