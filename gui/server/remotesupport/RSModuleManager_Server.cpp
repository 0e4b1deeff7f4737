#include "gui/server/remotesupport/RSModuleManager_Server.h"

#include <algorithm>
#include <utility>

namespace klremotesupport
{
namespace
{
std::mutex g_managersMutex;
std::map<int, std::shared_ptr<RSModuleManager_Server>> g_managers;
}  // namespace

std::shared_ptr<RSModuleManager_Server> RSModuleManager_Server::getInstance(int sessionID)
{
    if (sessionID <= 0)
    {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_managersMutex);
    auto& manager = g_managers[sessionID];
    if (!manager)
    {
        manager = std::make_shared<RSModuleManager_Server>();
    }
    return manager;
}

void RSModuleManager_Server::Remove(int sessionID)
{
    std::shared_ptr<RSModuleManager_Server> removed;
    {
        std::lock_guard<std::mutex> lock(g_managersMutex);
        const auto found = g_managers.find(sessionID);
        if (found == g_managers.end())
        {
            return;
        }
        removed = std::move(found->second);
        g_managers.erase(found);
    }
    // `removed` goes here, outside the list's lock.
}

std::shared_ptr<RSModule> RSModuleManager_Server::GetModule(RSModuleType type) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_modules.find(type);
    return found == m_modules.end() ? nullptr : found->second;
}

void RSModuleManager_Server::SetModule(RSModuleType type, std::shared_ptr<RSModule> module)
{
    std::shared_ptr<RSModule> previous;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (module)
    {
        previous = std::exchange(m_modules[type], std::move(module));
    }
    else
    {
        m_modules.erase(type);
    }
}

void RSModuleManager_Server::AddModuleStateListener(std::weak_ptr<IModuleStateListener> listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                     [](const auto& entry) { return entry.expired(); }),
                      m_listeners.end());
    m_listeners.push_back(std::move(listener));
}

void RSModuleManager_Server::ChangeModuleState(RSModuleType type, int state)
{
    std::vector<std::weak_ptr<IModuleStateListener>> listeners;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        listeners = m_listeners;
    }
    for (const auto& weak : listeners)
    {
        if (const auto listener = weak.lock())
        {
            listener->OnModuleStateChanged(type, state);
        }
    }
}

}  // namespace klremotesupport
