#pragma once

namespace klremotesupport
{

// The kinds of module of a remote-support session that the interface
// connects to.
enum class RSModuleType : int
{
    SendFile = 16
};

// Run states a module reports to its manager's listeners.
enum RSModuleState : int
{
    ModuleInitialised = 2,
    ModuleStarted = 8,
    ModuleStopped = 16,
    ModuleError = 32
};

// One module of a remote-support session; its manager keeps it by type.
class RSModule
{
public:
    virtual ~RSModule() = default;
    virtual RSModuleType GetModuleType() const = 0;
};

// Hears the run-state changes of a session's modules. The manager holds
// listeners weakly and calls them on the thread that changed the state.
class IModuleStateListener
{
public:
    virtual ~IModuleStateListener() = default;
    virtual void OnModuleStateChanged(RSModuleType type, int state) = 0;
};

}  // namespace klremotesupport
