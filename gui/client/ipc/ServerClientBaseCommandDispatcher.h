#pragma once

#include <memory>

#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klshared
{
class ISessionManager;
}

namespace klgui
{

// A session manager's receiver of the meeting commands (class 6, types 1 to
// 11 and 13 to 18): each goes unchanged to the manager's session of
// parameter 252. At the manager's priority, so the outgoing side (1) sees a
// meeting command first and the incoming side (2) only when the outgoing
// session did not take it. Made and kept by each manager, holding it weakly.
//
// Threads: the link's general strand.
class ServerClientBaseCommandDispatcher : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    static std::shared_ptr<ServerClientBaseCommandDispatcher> Create(
        const std::shared_ptr<klshared::ISessionManager>& manager, int priority,
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint);

    ServerClientBaseCommandDispatcher(std::weak_ptr<klshared::ISessionManager> manager,
                                      int priority);

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

private:
    const std::weak_ptr<klshared::ISessionManager> m_manager;
    const int m_priority;
};

}  // namespace klgui
