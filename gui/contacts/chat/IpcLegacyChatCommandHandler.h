#pragma once

#include <functional>
#include <memory>

#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klclientbase
{
class IDispatcher;
}

namespace klguibackend
{
namespace ChatLogic
{

class ReceiveLegacyChatCommands;

// Takes the legacy chat commands (class 3, type 31) off the IPC link, keeps
// those of a chat sub-type (1, 2, 3, 4, 7) and moves each onto the
// dispatcher (the main thread), where the receiver processes it.
//
// Threads: HandleCommand runs on the link's dispatch thread and only reads
// parameter 7 and posts. The posted work runs on the dispatcher in arrival
// order. The link, the work and the handler hold the receiver and the
// dispatcher weakly: a command that arrives after the receiver is gone is
// taken and dropped.
class IpcLegacyChatCommandHandler : public klinterprocessbase::IpcCommandHandlerBase,
                                    public std::enable_shared_from_this<IpcLegacyChatCommandHandler>
{
public:
    // Made, registered at `endpoint` and connected to the receiver; empty,
    // with nothing registered, without an endpoint.
    static std::shared_ptr<IpcLegacyChatCommandHandler> Create(
        std::weak_ptr<ReceiveLegacyChatCommands> receiver,
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
        std::weak_ptr<klclientbase::IDispatcher> dispatcher);

    IpcLegacyChatCommandHandler(const IpcLegacyChatCommandHandler&) = delete;
    IpcLegacyChatCommandHandler& operator=(const IpcLegacyChatCommandHandler&) = delete;

    // False for no command, a gone dispatcher (logged) or another sub-type.
    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

private:
    using Forwarder = std::function<void(const klhelper::BCommand&)>;

    IpcLegacyChatCommandHandler(std::weak_ptr<ReceiveLegacyChatCommands> receiver,
                                std::weak_ptr<klclientbase::IDispatcher> dispatcher);

    void Deliver(const klhelper::BCommand& command) const;

    // The connection to the receiver: Forward bound to its weak reference.
    const Forwarder m_forward;
    const std::weak_ptr<klclientbase::IDispatcher> m_dispatcher;
};

}  // namespace ChatLogic
}  // namespace klguibackend
