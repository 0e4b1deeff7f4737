#pragma once

#include <memory>

#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klinterprocessbase
{

// Consumes a few commands that the interface receives but has no use for
// (control 16, 57, 73; session manager 28), so that they do not reach the
// fallbacks that log unhandled commands.
class DefaultIpcCommandHandler : public IpcCommandHandlerBase
{
public:
    // Creates the handler and registers it at the endpoint.
    static std::shared_ptr<DefaultIpcCommandHandler> Create(
        const std::shared_ptr<InterProcessBase>& endpoint);

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>&) override { return true; }
    void GetCommands(CommandMap& commands) override;
};

}  // namespace klinterprocessbase
