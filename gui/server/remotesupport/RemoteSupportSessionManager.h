#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klremotesupport
{

class CRemoteSupportSession;

class IFindRemoteSupportSession
{
public:
    virtual ~IFindRemoteSupportSession() = default;
    // The first session of the ID (-1: the first one); empty when none.
    virtual std::shared_ptr<CRemoteSupportSession> FindSession(std::int32_t sessionID) const = 0;
};

// Hands the meeting commands (class 6) of the network side to the
// participant manager of the remote-support session they name.
//
// Threads: the IPC link's; the registry is held weakly.
class IpcRemoteSupportSessionCommandHandler : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    explicit IpcRemoteSupportSessionCommandHandler(
        std::weak_ptr<IFindRemoteSupportSession> registry);

    // True when a registered session of parameter 252 took the command.
    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

private:
    const std::weak_ptr<IFindRemoteSupportSession> m_registry;
};

// The process's remote-support sessions, in the order of registration, and
// the IPC handler that feeds their participant managers. Sessions are added
// by their creators right after creation and removed by them at the end;
// the registry keeps them alive while they are listed.
//
// Threads: any; the list is under one mutex, released before a session or
// its participant manager is called.
class RemoteSupportSessionManager : public IFindRemoteSupportSession,
                                    public std::enable_shared_from_this<RemoteSupportSessionManager>
{
public:
    // Made on the first call; in the interface process also registers the
    // IPC handler.
    static std::shared_ptr<RemoteSupportSessionManager> GetInstance();

    RemoteSupportSessionManager() = default;
    RemoteSupportSessionManager(const RemoteSupportSessionManager&) = delete;
    RemoteSupportSessionManager& operator=(const RemoteSupportSessionManager&) = delete;

    void AddSession(const std::shared_ptr<CRemoteSupportSession>& session);
    void RemoveSession(const std::shared_ptr<CRemoteSupportSession>& session);
    std::shared_ptr<CRemoteSupportSession> FindSession(std::int32_t sessionID) const override;

    // Registers the IPC handler at the process's endpoint when it is the
    // interface's (process type 2); nothing otherwise or when done already.
    void RegisterIpcHandler();
    bool HasIpcHandler() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<CRemoteSupportSession>> m_sessions;
    std::shared_ptr<IpcRemoteSupportSessionCommandHandler> m_handler;
};

}  // namespace klremotesupport
