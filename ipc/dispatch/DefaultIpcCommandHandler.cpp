#include "ipc/dispatch/DefaultIpcCommandHandler.h"

namespace klinterprocessbase
{

std::shared_ptr<DefaultIpcCommandHandler> DefaultIpcCommandHandler::Create(
    const std::shared_ptr<InterProcessBase>& endpoint)
{
    auto handler = std::make_shared<DefaultIpcCommandHandler>();
    RegisterForCommands(handler, endpoint);
    return handler;
}

void DefaultIpcCommandHandler::GetCommands(CommandMap& commands)
{
    commands[1][PriorityDefault] = {16, 57, 73};
    commands[2][PriorityDefault] = {28};
}

}  // namespace klinterprocessbase
