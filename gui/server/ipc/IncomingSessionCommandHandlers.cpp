#include "gui/server/ipc/IncomingSessionCommandHandlers.h"

#include "gui/client/ipc/IpcServerCommandHandler.h"
#include "gui/client/ipc/ServerClientBaseCommandDispatcher.h"
#include "gui/client/ipc/ServerClientBaseGuiCommandHandler.h"
#include "gui/server/ipc/ServerThreadInfoCommandHandler.h"
#include "session/connect/ISessionManager.h"

namespace klgui
{

IncomingSessionCommandHandlers IncomingSessionCommandHandlers::Create(
    const std::shared_ptr<klshared::ISessionManager>& manager,
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint)
{
    IncomingSessionCommandHandlers handlers;
    handlers.threadInfo = ServerThreadInfoCommandHandler::Create(manager, endpoint);
    handlers.meeting = ServerClientBaseCommandDispatcher::Create(
        manager, klinterprocessbase::PriorityIncomingSessions, endpoint);
    handlers.conference = ServerClientBaseGuiCommandHandler::Create(
        manager, klinterprocessbase::PriorityIncomingSessions, endpoint);
    handlers.server = IpcServerCommandHandler::Create(manager, endpoint);
    return handlers;
}

}  // namespace klgui
