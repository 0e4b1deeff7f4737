#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace klhelper
{
class BCommand;
}

namespace klremotesupport
{

class CRemoteSupportSession;
class RSModuleManager_Base;

// The modules a remote-support session can offer its partner.
enum class RSModuleType : std::uint32_t
{
    Undefined = 0,
    Screen = 1,
    Filetransfer = 2,
    Chat = 3,
    Clipboard = 4,
    Monitoring = 5,
    WifiConfiguration = 6,
    MailConfiguration = 7,
    ExchangeConfiguration = 8,
    Apps = 9,
    Processes = 10,
    SystemLog = 11,
    Screenshot = 12,
    Nudge = 13,
    PushURL = 14,
    MobileConfiguration = 15,
    SendFile = 16
};

// Run states of a module; single bits, so that a set of states is a mask.
enum ModuleRunState : std::uint32_t
{
    RunStateUndefined = 1,
    RunStateInitialized = 2,
    RunStatePending = 4,
    RunStateStarted = 8,
    RunStateStopped = 16,
    RunStateError = 32,
    RunStateDisabled = 64
};

// A module type and the feature flags of it one side offers or agreed on.
struct RSModuleRecord
{
    std::uint32_t type = 0;
    std::uint64_t featureFlags = 0;
};

namespace RSModuleTypeHelper
{
// The type's name; false (logged, name cleared) for an unknown type.
bool GetString(std::uint32_t type, std::wstring& name);
// The name, or the number for an unknown type.
std::wstring NameOf(std::uint32_t type);
}  // namespace RSModuleTypeHelper

namespace ModuleRunStateTypeHelper
{
bool GetString(std::uint32_t state, std::wstring& name);
std::wstring NameOf(std::uint32_t state);
}  // namespace ModuleRunStateTypeHelper

// One module of a remote-support session: its run state, the feature flags
// it supports and the ones agreed with the partner, and its way of sending
// to the partner. Modules derive from it and fill the hooks they need.
//
// Threads: the session's receive thread and the module's users (the
// interface's connectors); the run state and the flags are guarded by one
// mutex that is never held while a hook, the manager or the session runs.
// The manager and the session are held weakly.
class RSModule : public std::enable_shared_from_this<RSModule>
{
public:
    // The answers of TrySendModuleCommand.
    enum SendResult : int
    {
        SendOk = 0,
        SendNotStarted = 1,
        SendStopped = 2,
        SendDisabled = 3,
        SendFailed = 5
    };

    RSModule(RSModuleType type, std::uint32_t supportedFlagsLow, std::uint32_t supportedFlagsHigh,
             const std::weak_ptr<RSModuleManager_Base>& manager);
    virtual ~RSModule() = 0;
    RSModule(const RSModule&) = delete;
    RSModule& operator=(const RSModule&) = delete;

    // A class-4 command, offered only while started; false when not taken.
    virtual bool ProcessSessionCommand(const std::shared_ptr<klhelper::BCommand>& command,
                                       const std::shared_ptr<CRemoteSupportSession>& session);
    // A class-12 command; false when not taken.
    virtual bool ProcessRSCommand(const std::shared_ptr<klhelper::BCommand>& command,
                                  const std::shared_ptr<CRemoteSupportSession>& session);

    // Moves the run state as the table of transitions allows, running the
    // hooks of the transition; answers the previous state in every case.
    std::uint32_t setRunState(std::uint32_t state,
                              const std::shared_ptr<CRemoteSupportSession>& session);
    std::uint32_t GetRunState() const;
    // Only in run state 1 or 16 and only a subset of the supported flags.
    bool setFeatureFlags(std::uint64_t flags);
    std::uint64_t GetFeatureFlags() const;
    std::uint64_t GetSupportedFeatureFlags() const { return m_supportedFlags; }
    RSModuleType GetModuleType() const { return m_type; }

    std::shared_ptr<RSModuleManager_Base> GetModuleManager() const { return m_manager.lock(); }
    // The manager's session; empty when either is gone.
    std::shared_ptr<CRemoteSupportSession> GetSession() const;
    // Sends on the stream type while started (as a pending request when an
    // answer is expected); otherwise sends nothing and answers why.
    int TrySendModuleCommand(klhelper::BCommand& command, std::uint32_t streamType,
                             bool expectAnswer = false);

protected:
    virtual bool init(const std::shared_ptr<CRemoteSupportSession>& session);
    virtual bool OnInitialized(const std::shared_ptr<CRemoteSupportSession>& session);
    virtual bool start(const std::shared_ptr<CRemoteSupportSession>& session);
    virtual bool OnStarted(const std::shared_ptr<CRemoteSupportSession>& session);
    virtual bool stop(const std::shared_ptr<CRemoteSupportSession>& session);

private:
    // Stores the state and tells the manager when it changed.
    void ChangeRunState(std::uint32_t state);
    void NotifyRSModuleManager(std::uint32_t state);

    const RSModuleType m_type;
    const std::uint64_t m_supportedFlags;
    const std::weak_ptr<RSModuleManager_Base> m_manager;
    mutable std::mutex m_mutex;
    std::uint64_t m_activeFlags = 0;
    std::uint32_t m_runState = RunStateUndefined;
};

// Makes the modules of one side; empty for a type the side does not make.
class IRSModuleFactory
{
public:
    virtual ~IRSModuleFactory() = default;
    virtual std::shared_ptr<RSModule> CreateModule(
        RSModuleType type, std::uint32_t flagsLow, std::uint32_t flagsHigh,
        const std::shared_ptr<RSModuleManager_Base>& manager) = 0;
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
