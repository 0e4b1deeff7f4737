#include "session/connect/NearbyAccess.h"

#include <exception>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "session/connect/NearbyAccessCommands.h"

namespace klshared
{
namespace
{
namespace record = nearbyaccess::record;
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
    if (command.GetCommandType() != record::kType || commandClass.first == 0 ||
        commandClass.second != record::kClass)
    {
        klhelper::Log(klhelper::LogFormat(L"NearbyAccess::NearbyAccess(): Invalid command %1%") %
                          (L"class " + std::to_wstring(commandClass.second) + L" type " +
                           std::to_wstring(command.GetCommandType())),
                      klhelper::LogLevelError);
        return;
    }
    const auto protocol = command.GetParamUInt(record::kParamProtocol);
    if (protocol.first == 4)
    {
        accessProtocol = protocol.second;
    }
    const auto secret = command.GetParamString(record::kParamSharedSecret);
    if (secret.first != 0)
    {
        sharedSecret = secret.second;
    }
}

klhelper::ByteArrayTuple NearbyAccess::Serialize() const
{
    klhelper::BCommand command(record::kType, record::kClass, nullptr);
    command.AddParamUInt(record::kParamProtocol, accessProtocol);
    command.AddParam(record::kParamSharedSecret, sharedSecret);
    return command.Serialize();
}

}  // namespace klshared
