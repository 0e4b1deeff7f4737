#pragma once

#include <functional>
#include <memory>

#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klgui
{

class CBListRoot;

// What the contact-list handler does with its two kinds of command.
class IBuddyCommandHandlerIpcImpl
{
public:
    virtual ~IBuddyCommandHandlerIpcImpl() = default;
    // Control type 37: the name of an account, answered to the asking mask.
    virtual void HandleAccountNameRequest(const std::shared_ptr<klhelper::BCommand>& command) = 0;
    // A contact-list command (class 3), handed to the contact-list receiver.
    virtual void PostBuddyCommand(const std::shared_ptr<klhelper::BCommand>& command) = 0;
};

class IpcBuddyCommandHandlerImpl : public IBuddyCommandHandlerIpcImpl
{
public:
    using PostToMainThread = std::function<void(std::function<void()>)>;

    IpcBuddyCommandHandlerImpl(std::weak_ptr<CBListRoot> root,
                               std::weak_ptr<klinterprocessbase::InterProcessBase> endpoint,
                               PostToMainThread post);

    void HandleAccountNameRequest(const std::shared_ptr<klhelper::BCommand>& command) override;
    void PostBuddyCommand(const std::shared_ptr<klhelper::BCommand>& command) override;

private:
    const std::weak_ptr<CBListRoot> m_root;
    const std::weak_ptr<klinterprocessbase::InterProcessBase> m_endpoint;
    const PostToMainThread m_post;
};

// The contact list's receiver of link commands: every contact-list command
// type the client reads (class 3) and the account-name request (control
// type 37). Made and kept by the contact-list root.
//
// Threads: HandleCommand on the link's general strand, so class-3 commands
// are posted to the main thread in arrival order; the name request is
// answered on that strand.
class IpcBuddyCommandHandler : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    // Creates the handler and registers it at the endpoint. An empty `post`
    // takes the process's main-thread dispatcher.
    static std::shared_ptr<IpcBuddyCommandHandler> Create(
        std::weak_ptr<CBListRoot> root,
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
        IpcBuddyCommandHandlerImpl::PostToMainThread post = nullptr);

    explicit IpcBuddyCommandHandler(std::shared_ptr<IBuddyCommandHandlerIpcImpl> impl);

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

private:
    const std::shared_ptr<IBuddyCommandHandlerIpcImpl> m_impl;
};

}  // namespace klgui
