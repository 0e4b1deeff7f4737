#pragma once

#include <memory>

#include "gui/client/ipc/IpcClientServerBaseCommandHandlerImpl.h"
#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klgui
{

class SessionManagerClient;

// What the outgoing manager's handler does with its session commands.
class IIpcClientCommandHandlerImpl
{
public:
    virtual ~IIpcClientCommandHandlerImpl() = default;
    // Kept for the session end (type 4), which this handler does not
    // register: nothing.
    virtual void SessionEndReceived(const klhelper::BCommand& /*command*/) {}
    virtual void SkipParticipantSynchronisation(const klhelper::BCommand& command) = 0;
    virtual void PartnerReconnecting(const klhelper::BCommand& command) = 0;
    virtual void SessionChangeMode(const klhelper::BCommand& command) = 0;
    virtual void ConnectionIncoming(const klhelper::BCommand& command) = 0;
};

// The outgoing manager's answers to the network side: a session starts or
// changes its mode (type 3: new or reused connect parameters, then the
// client session), a partner connects (type 1: the login server of a
// partner that connects here), a partner reconnects (type 16), the own
// side skips the participant synchronisation (type 17), and the session
// information (type 12, shared with the incoming manager).
//
// Threads: the link's general strand, one command at a time.
class IpcClientCommandHandlerImpl : public IIpcClientCommandHandlerImpl,
                                    public IpcClientServerBaseCommandHandlerImpl
{
public:
    IpcClientCommandHandlerImpl(const std::shared_ptr<SessionManagerClient>& manager,
                                SessionHandlerEnvironment environment);

    void SkipParticipantSynchronisation(const klhelper::BCommand& command) override;
    void PartnerReconnecting(const klhelper::BCommand& command) override;
    void SessionChangeMode(const klhelper::BCommand& command) override;
    void ConnectionIncoming(const klhelper::BCommand& command) override;

private:
    const std::weak_ptr<SessionManagerClient> m_manager;
};

// The outgoing manager's receiver of class-2 types 1, 3, 12, 16 and 17, at
// the default priority (4), so that the camera's handler and the incoming
// manager's session information run beside it. Made and kept by the manager.
class IpcClientCommandHandler : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    static std::shared_ptr<IpcClientCommandHandler> Create(
        const std::shared_ptr<SessionManagerClient>& manager,
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
        SessionHandlerEnvironment environment = {});

    explicit IpcClientCommandHandler(std::shared_ptr<IpcClientCommandHandlerImpl> impl);

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

private:
    const std::shared_ptr<IpcClientCommandHandlerImpl> m_impl;
};

}  // namespace klgui
