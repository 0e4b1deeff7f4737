#include "session/connect/NearbyAccess.h"

#include <exception>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "session/connect/NearbyAccessCommands.h"

namespace klshared
{
namespace
{
namespace accessrecord = nearbyaccess::record;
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
    if (command.GetCommandType() != accessrecord::kType || commandClass.first == 0 ||
        commandClass.second != accessrecord::kClass)
    {
        klhelper::Log(klhelper::LogFormat(L"NearbyAccess::NearbyAccess(): Invalid command %1%") %
                          (L"class " + std::to_wstring(commandClass.second) + L" type " +
                           std::to_wstring(command.GetCommandType())),
                      klhelper::LogLevelError);
        return;
    }
    const auto protocol = command.GetParamUInt(accessrecord::kParamProtocol);
    if (protocol.first == 4)
    {
        accessProtocol = protocol.second;
    }
    const auto secret = command.GetParamString(accessrecord::kParamSharedSecret);
    if (secret.first != 0)
    {
        sharedSecret = secret.second;
    }
}

klhelper::ByteArrayTuple NearbyAccess::Serialize() const
{
    klhelper::BCommand command(accessrecord::kType, accessrecord::kClass, nullptr);
    command.AddParamUInt(accessrecord::kParamProtocol, accessProtocol);
    command.AddParam(accessrecord::kParamSharedSecret, sharedSecret);
    return command.Serialize();
}

}  // namespace klshared
