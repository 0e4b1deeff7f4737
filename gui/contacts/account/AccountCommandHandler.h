#pragma once

#include <functional>
#include <memory>

#include "core/bytes/ByteArrayTuple.h"
#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klclientbase
{
class IDispatcher;
}

namespace klguibackend
{
namespace Detail
{

// The account's receiver of the two commands the server sends on its own
// (class 3): type 106 and type 99, whose parameter 93 it hands on. The
// account makes one per login run and sets both handlers right after.
//
// Threads: HandleCommand runs on the link's dispatch thread and only posts;
// the handlers run on the dispatcher's thread in arrival order and are
// looked up when they run. The link holds the handler weakly: a command that
// arrives after it is gone is dropped.
class AccountCommandHandler : public klinterprocessbase::IpcCommandHandlerBase,
                              public std::enable_shared_from_this<AccountCommandHandler>
{
public:
    static constexpr std::uint8_t kType99 = 99;
    static constexpr std::uint8_t kType106 = 106;

    using Type106Handler = std::function<void()>;
    using Type99Handler = std::function<void(const klhelper::ByteArrayTuple&)>;

    // Made and registered at the process's link; empty, with nothing
    // registered, when there is no link.
    static std::shared_ptr<AccountCommandHandler> Create(
        std::shared_ptr<klclientbase::IDispatcher> dispatcher);
    // The same at a given endpoint (empty without one).
    static std::shared_ptr<AccountCommandHandler> Create(
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
        std::shared_ptr<klclientbase::IDispatcher> dispatcher);

    explicit AccountCommandHandler(std::shared_ptr<klclientbase::IDispatcher> dispatcher);

    // Set once, right after creation, before commands can arrive.
    void SetType106Handler(Type106Handler handler) { m_type106Handler = std::move(handler); }
    void SetType99Handler(Type99Handler handler) { m_type99Handler = std::move(handler); }

    // False without a dispatcher; otherwise posts the command and is true.
    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

private:
    void Deliver(const klhelper::BCommand& command) const;

    const std::shared_ptr<klclientbase::IDispatcher> m_dispatcher;
    Type106Handler m_type106Handler;
    Type99Handler m_type99Handler;
};

}  // namespace Detail
}  // namespace klguibackend
