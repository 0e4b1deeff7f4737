#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klinterprocessbase
{

// Hands each received command of one class to the handlers registered for
// its type: in ascending priority until one consumes it; after that only the
// rest of that same priority still get it.
//
// Threads: dispatches may run on both of the link's strands at once; they
// share the registry lock. Registration may come from any thread, also from
// inside a handler being dispatched: it is then deferred (never blocking) and
// applied by the next dispatch before that one looks up its type (unless that
// dispatch is nested in another one on the same thread). Handles of handlers
// that went away are skipped and removed under the exclusive lock, after the
// dispatch that found them let go of its shared one and only when no other
// dispatch holds the registry. Exceptions of handlers pass through.
class IpcCommandDispatcher
{
public:
    IpcCommandDispatcher() = default;
    virtual ~IpcCommandDispatcher() = default;
    IpcCommandDispatcher(const IpcCommandDispatcher&) = delete;
    IpcCommandDispatcher& operator=(const IpcCommandDispatcher&) = delete;

    // Registers now or, while a dispatch holds the registry, at the next one.
    void AddHandlerForCommands(const CommandTypeSet& types, const IpcCommandHandle& handle);
    // True when at least one live handler received the command.
    virtual bool DispatchCommandInternal(const std::shared_ptr<klhelper::BCommand>& command);

    // The handles registered for a type, in dispatch order (tests).
    std::vector<IpcCommandHandle> GetHandles(std::uint8_t type) const;

private:
    // With the registry held exclusively.
    void RegisterHandlerForCommand(const CommandTypeSet& types, const IpcCommandHandle& handle);
    void ApplyPendingRegistrations();
    void RemoveDeadHandles(std::uint8_t type);

    mutable std::shared_timed_mutex m_registryLock;
    std::map<std::uint8_t, std::vector<IpcCommandHandle>> m_handlers;
    std::mutex m_pendingMutex;
    std::deque<std::pair<CommandTypeSet, IpcCommandHandle>> m_pending;
};

}  // namespace klinterprocessbase
