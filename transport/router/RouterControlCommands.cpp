#include "transport/router/RouterControlCommands.h"

namespace klasiolib
{
namespace
{
constexpr std::uint8_t kParamCommandID = 1;
constexpr std::uint8_t kParamTargetID = 2;
constexpr std::uint8_t kParamAckResult = 3;
constexpr std::uint8_t kParamReply = 4;

klhelper::BCommand ControlCommand(std::uint8_t type, std::uint32_t commandID,
                                  std::uint32_t targetID)
{
    klhelper::BCommand command(type, kRouterControlCommandClass, nullptr);
    command.AddParamUInt(kParamCommandID, commandID);
    command.AddParamUInt(kParamTargetID, targetID);
    return command;
}
}  // namespace

klhelper::BCommand MakeAckCommand(std::uint32_t commandID, std::uint32_t targetID,
                                  std::uint32_t ackResult, const klhelper::ByteArrayTuple& reply)
{
    klhelper::BCommand command = ControlCommand(kRouterControlAck, commandID, targetID);
    command.AddParamUInt(kParamAckResult, ackResult);
    if (reply.length != 0)
    {
        command.AddParam(kParamReply, reply);
    }
    return command;
}

klhelper::BCommand MakeNoRouteCommand(std::uint32_t commandID, std::uint32_t targetID)
{
    return ControlCommand(kRouterControlNoRoute, commandID, targetID);
}

RouterControlFields ReadRouterControlFields(const klhelper::BCommand& command)
{
    RouterControlFields fields;
    fields.commandID = command.GetParamUInt(kParamCommandID).second;
    fields.targetID = command.GetParamUInt(kParamTargetID).second;
    fields.ackResult = command.GetParamUInt(kParamAckResult).second;
    fields.reply = command.GetParam(kParamReply);
    return fields;
}

}  // namespace klasiolib
