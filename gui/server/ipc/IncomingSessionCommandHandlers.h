#pragma once

#include <memory>

namespace klinterprocessbase
{
class InterProcessBase;
}

namespace klshared
{
class ISessionManager;
}

namespace klgui
{

class IpcServerCommandHandler;
class ServerClientBaseCommandDispatcher;
class ServerClientBaseGuiCommandHandler;
class ServerThreadInfoCommandHandler;

// The link command handlers of the incoming-session manager, made in this
// order when the manager is constructed and kept by it: the incoming
// sessions' own commands, the meeting commands and the conference and
// bandwidth reports (both at the incoming side's priority, 2, behind the
// outgoing side), and the session information.
struct IncomingSessionCommandHandlers
{
    std::shared_ptr<ServerThreadInfoCommandHandler> threadInfo;
    std::shared_ptr<ServerClientBaseCommandDispatcher> meeting;
    std::shared_ptr<ServerClientBaseGuiCommandHandler> conference;
    std::shared_ptr<IpcServerCommandHandler> server;

    // `manager` is held weakly; its FindServerClientBase answers with its
    // incoming sessions.
    static IncomingSessionCommandHandlers Create(
        const std::shared_ptr<klshared::ISessionManager>& manager,
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint);
};

}  // namespace klgui
