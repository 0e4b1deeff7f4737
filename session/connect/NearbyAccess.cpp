#include "session/connect/NearbyAccess.h"

#include <exception>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klshared
{
namespace
{
constexpr std::uint8_t kNearbyClass = 16;
constexpr std::uint8_t kNearbyType = 7;
}  // namespace

NearbyAccess::NearbyAccess(const klhelper::ByteArrayTuple& serialized)
{
    klhelper::BCommand command;
    try
    {
        command = klhelper::DeserializeBCommand(serialized);
    }
    catch (const std::exception&)
    {
        command = klhelper::BCommand();
    }
    const auto commandClass = command.GetParamUChar(klhelper::BCommand::kParamCommandClass);
    if (command.GetCommandType() != kNearbyType || commandClass.first == 0 ||
        commandClass.second != kNearbyClass)
    {
        klhelper::Log(klhelper::LogFormat(L"NearbyAccess::NearbyAccess(): Invalid command %1%") %
                          (L"class " + std::to_wstring(commandClass.second) + L" type " +
                           std::to_wstring(command.GetCommandType())),
                      klhelper::LogLevelError);
        return;
    }
    const auto protocol = command.GetParamUInt(1);
    if (protocol.first == 4)
    {
        accessProtocol = protocol.second;
    }
    const auto secret = command.GetParamString(2);
    if (secret.first != 0)
    {
        sharedSecret = secret.second;
    }
}

klhelper::ByteArrayTuple NearbyAccess::Serialize() const
{
    klhelper::BCommand command(kNearbyType, kNearbyClass, nullptr);
    command.AddParamUInt(1, accessProtocol);
    command.AddParam(2, sharedSecret);
    return command.Serialize();
}

}  // namespace klshared
