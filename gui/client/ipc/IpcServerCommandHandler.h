#pragma once

#include <memory>

#include "gui/client/ipc/IpcClientServerBaseCommandHandlerImpl.h"
#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klgui
{

// The incoming manager's receiver of the network side's session information
// (class 2, type 12) for its own sessions. Made and kept by the incoming
// manager, holding it weakly.
//
// Threads: the link's general strand.
class IpcServerCommandHandler : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    static std::shared_ptr<IpcServerCommandHandler> Create(
        const std::shared_ptr<klshared::ISessionManager>& manager,
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
        SessionHandlerEnvironment environment = {});

    explicit IpcServerCommandHandler(std::shared_ptr<IpcClientServerBaseCommandHandlerImpl> impl);

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

private:
    const std::shared_ptr<IpcClientServerBaseCommandHandlerImpl> m_impl;
};

}  // namespace klgui
