#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "gui/server/remotesupport/RSModule.h"

namespace klremotesupport
{

// The modules of one remote-support session on this (the supported) side,
// by type, and the listeners to their run states.
//
// Threads: any; the maps are guarded by one mutex that is never held while
// a listener runs. Listeners are held weakly: one being destroyed is skipped.
class RSModuleManager_Server
{
public:
    // The manager of a session, made on first use and kept in a
    // process-wide list until Remove; none for a session ID of 0 or less,
    // which names no session.
    static std::shared_ptr<RSModuleManager_Server> getInstance(int sessionID);
    // Forgets the manager of a session that has ended.
    static void Remove(int sessionID);

    // The module of the type; empty when the session has none.
    std::shared_ptr<RSModule> GetModule(RSModuleType type) const;
    // Keeps the module under its type (the module code adds each module
    // when the session sets it up); null removes it.
    void SetModule(RSModuleType type, std::shared_ptr<RSModule> module);

    void AddModuleStateListener(std::weak_ptr<IModuleStateListener> listener);
    // Tells every live listener of the module's new state.
    void ChangeModuleState(RSModuleType type, int state);

private:
    mutable std::mutex m_mutex;
    std::map<RSModuleType, std::shared_ptr<RSModule>> m_modules;
    std::vector<std::weak_ptr<IModuleStateListener>> m_listeners;
};

}  // namespace klremotesupport
