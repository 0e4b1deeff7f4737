#pragma once

#include <memory>

#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klshared
{
class IFindServerClientBase;
}

namespace klgui
{

// The incoming sessions' own commands of the network side (class 2, types
// 14, 15, 25 and 29): each goes to the incoming session of parameter 252,
// found through the incoming manager's lookup (held weakly), which handles
// them itself. Made and kept by the incoming manager.
//
// Threads: the link's general strand.
class ServerThreadInfoCommandHandler : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    static std::shared_ptr<ServerThreadInfoCommandHandler> Create(
        const std::shared_ptr<klshared::IFindServerClientBase>& sessions,
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint);

    explicit ServerThreadInfoCommandHandler(
        std::weak_ptr<klshared::IFindServerClientBase> sessions);

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

private:
    const std::weak_ptr<klshared::IFindServerClientBase> m_sessions;
};

}  // namespace klgui
