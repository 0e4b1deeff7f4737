#include "ipc/dispatch/IpcCommandDispatcher.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klinterprocessbase
{

void IpcCommandDispatcher::AddHandlerForCommands(const CommandTypeSet& types,
                                                 const IpcCommandHandle& handle)
{
    std::unique_lock<std::shared_timed_mutex> lock(m_registryLock, std::try_to_lock);
    if (lock.owns_lock())
    {
        RegisterHandlerForCommand(types, handle);
        return;
    }
    std::lock_guard<std::mutex> pending(m_pendingMutex);
    m_pending.emplace_back(types, handle);
}

void IpcCommandDispatcher::RegisterHandlerForCommand(const CommandTypeSet& types,
                                                     const IpcCommandHandle& handle)
{
    for (const std::uint8_t type : types)
    {
        std::vector<IpcCommandHandle>& handles = m_handlers[type];
        const bool known = std::any_of(handles.begin(), handles.end(),
                                       [&handle](const IpcCommandHandle& existing)
                                       { return existing.SameHandler(handle); });
        if (known)
        {
            klhelper::Log(klhelper::LogFormat(L"IpcCommandDispatcher::RegisterHandlerForCommand: "
                                              L"This Handler for CommandType: %1% was already "
                                              L"registered") %
                              static_cast<int>(type),
                          klhelper::LogLevelError);
            continue;
        }
        const auto position = std::upper_bound(
            handles.begin(), handles.end(), handle,
            [](const IpcCommandHandle& a, const IpcCommandHandle& b) { return a.Before(b); });
        handles.insert(position, handle);
    }
}

void IpcCommandDispatcher::ApplyPendingRegistrations()
{
    std::lock_guard<std::mutex> pending(m_pendingMutex);
    if (m_pending.empty())
    {
        return;
    }
    // Never blocks: a dispatch nested in a handler on this thread holds the
    // registry shared; the registrations then wait for the next dispatch.
    std::unique_lock<std::shared_timed_mutex> lock(m_registryLock, std::try_to_lock);
    if (!lock.owns_lock())
    {
        return;
    }
    for (const auto& [types, handle] : m_pending)
    {
        RegisterHandlerForCommand(types, handle);
    }
    m_pending.clear();
}

bool IpcCommandDispatcher::DispatchCommandInternal(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    ApplyPendingRegistrations();
    const std::uint8_t type = command->GetCommandType();
    bool delivered = false;
    bool sawDeadHandle = false;
    {
        std::shared_lock<std::shared_timed_mutex> lock(m_registryLock);
        const auto found = m_handlers.find(type);
        if (found == m_handlers.end() || found->second.empty())
        {
            return false;
        }
        bool taken = false;
        int currentPriority = 0;
        for (const IpcCommandHandle& handle : found->second)
        {
            if (!taken)
            {
                currentPriority = handle.priority;
            }
            else if (handle.priority != currentPriority)
            {
                break;
            }
            const auto handler = handle.handler.lock();
            if (!handler)
            {
                sawDeadHandle = true;
                klhelper::Log(klhelper::LogFormat(L"IpcCommandDispatcher::DispatchCommandInternal: "
                                                  L"Command %1% handler is null, command will be "
                                                  L"ignored") %
                                  static_cast<int>(type),
                              klhelper::LogLevelVerbose);
                continue;
            }
            const bool consumed = handler->HandleCommand(command);
            if (!taken)
            {
                taken = consumed;
            }
            delivered = true;
        }
    }
    if (sawDeadHandle)
    {
        RemoveDeadHandles(type);
    }
    return delivered;
}

void IpcCommandDispatcher::RemoveDeadHandles(std::uint8_t type)
{
    // Other dispatches may be reading the registry: the list changes only
    // under the exclusive lock. When a reader holds it (possibly this thread,
    // one dispatch up), the dead handle stays for a later dispatch to remove.
    std::unique_lock<std::shared_timed_mutex> lock(m_registryLock, std::try_to_lock);
    if (!lock.owns_lock())
    {
        return;
    }
    const auto found = m_handlers.find(type);
    if (found == m_handlers.end())
    {
        return;
    }
    auto& handles = found->second;
    handles.erase(
        std::remove_if(handles.begin(), handles.end(),
                       [](const IpcCommandHandle& handle) { return handle.handler.expired(); }),
        handles.end());
}

std::vector<IpcCommandHandle> IpcCommandDispatcher::GetHandles(std::uint8_t type) const
{
    std::shared_lock<std::shared_timed_mutex> lock(m_registryLock);
    const auto found = m_handlers.find(type);
    return found != m_handlers.end() ? found->second : std::vector<IpcCommandHandle>{};
}

}  // namespace klinterprocessbase
