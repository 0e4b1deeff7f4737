#pragma once

#include <memory>

namespace klhelper
{
class BCommand;
}

namespace klinterprocessbase
{

// What the IPC link's command handlers call on the object of one session:
// a command of the network side for that session. True when the session
// took it; otherwise the caller goes on with its own handling. Runs on the
// IPC endpoint's receive thread.
class IIpcCommandHandler
{
public:
    virtual ~IIpcCommandHandler() = default;
    virtual bool HandleIpcCommand(const std::shared_ptr<klhelper::BCommand>& command) = 0;
};

}  // namespace klinterprocessbase
