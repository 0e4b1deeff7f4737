#include "ipc/dispatch/IpcCommandHandlerBase.h"

#include "core/logging/Logging.h"
#include "ipc/InterProcessBase.h"

namespace klinterprocessbase
{

void IpcCommandHandlerBase::RegisterForCommands(const std::weak_ptr<IpcCommandHandlerBase>& self,
                                                const std::shared_ptr<InterProcessBase>& endpoint)
{
    const auto handler = self.lock();
    if (!endpoint || !handler)
    {
        klhelper::Log(L"IpcCommandHandlerBase::RegisterForCommands: IPC was not initalized",
                      klhelper::LogLevelError);
        return;
    }
    CommandMap commands;
    handler->GetCommands(commands);
    for (const auto& [commandClass, byPriority] : commands)
    {
        for (const auto& [priority, types] : byPriority)
        {
            endpoint->RegisterHandler(commandClass, types, IpcCommandHandle{priority, self});
        }
    }
}

}  // namespace klinterprocessbase
