#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "gui/server/remotesupport/RSModule.h"

namespace klhelper
{
class BCommand;
}
namespace klclientbase
{
class RCAccessControl;
}

namespace klremotesupport
{

class CRemoteSupportSession;

// The modules of one remote-support session: which ones this side offers
// (supported), which both sides offer (common), which the access controls
// or the partner's capabilities rule out (filtered), the modules made for
// the session by type, and the listeners to their run states. Answers the
// partner's discovery, subscription, confirmation and unsubscription and
// passes module commands to the modules.
//
// Threads: commands on the session's receive thread, lookups from the
// interface's connectors. The module map is under a reader-writer lock
// that is released before a module's hooks run (the map is walked over a
// copy); the record sets share that lock; the listener list has its own
// mutex, never held while a listener runs.
class RSModuleManager_Base
{
public:
    using Modules = std::map<std::uint32_t, std::shared_ptr<RSModule>>;
    using Records = std::map<std::uint32_t, std::uint64_t>;

    explicit RSModuleManager_Base(std::int32_t sessionID);
    virtual ~RSModuleManager_Base();
    RSModuleManager_Base(const RSModuleManager_Base&) = delete;
    RSModuleManager_Base& operator=(const RSModuleManager_Base&) = delete;

    // Fills the supported set for the partner's edition code; whether any.
    virtual bool InitSupportedModules(std::uint32_t editionCode) = 0;
    // Stops the started modules, empties the map and forgets the session
    // and the listeners.
    virtual void Shutdown();

    // By the command's class: 12 the module protocol, 4 session commands.
    bool ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command,
                        const std::shared_ptr<CRemoteSupportSession>& session);

    void SetSession(const std::weak_ptr<CRemoteSupportSession>& session);
    std::shared_ptr<CRemoteSupportSession> GetSession() const;
    std::int32_t GetSessionID() const { return m_sessionID; }
    std::shared_ptr<RSModule> GetModule(RSModuleType type) const;

    // Creates the common modules that the partner's capabilities and the
    // access controls allow; the others are filtered.
    void ApplyAccessControls(const klclientbase::RCAccessControl& access,
                             std::uint64_t partnerCapabilities,
                             const std::shared_ptr<IRSModuleFactory>& factory);

    void RegisterModuleStateListener(const std::weak_ptr<IModuleStateListener>& listener);
    void NotifyModuleStateChanged(RSModuleType type, std::uint32_t state);

    Records GetSupportedModules() const;
    Records GetCommonModules() const;
    Records GetFilteredModules() const;

protected:
    virtual bool ProcessRSCommand(const std::shared_ptr<klhelper::BCommand>& command,
                                  const std::shared_ptr<CRemoteSupportSession>& session) = 0;
    virtual bool ProcessSessionCommand(const std::shared_ptr<klhelper::BCommand>& command,
                                       const std::shared_ptr<CRemoteSupportSession>& session) = 0;
    virtual bool IsModuleAllowed(std::uint32_t type,
                                 const klclientbase::RCAccessControl& access) const = 0;
    virtual void TryCreateModule(std::uint32_t type,
                                 const std::shared_ptr<IRSModuleFactory>& factory) = 0;

    static bool IsModuleSupportedByPartnerCapabilities(std::uint32_t type,
                                                       std::uint64_t capabilities);
    bool IsModuleAllowedByAccessControl(std::uint32_t type,
                                        const klclientbase::RCAccessControl& access) const;
    // A copy of the modules, in type order.
    Modules CopyModules() const;

    mutable std::shared_mutex m_modulesMutex;
    Modules m_modules;
    Records m_supported;
    Records m_common;
    Records m_filtered;

private:
    const std::int32_t m_sessionID;
    mutable std::mutex m_sessionMutex;
    std::weak_ptr<CRemoteSupportSession> m_session;
    std::mutex m_listenersMutex;
    std::vector<std::weak_ptr<IModuleStateListener>> m_listeners;
};

// The module manager of the supported side, one per session ID in a
// process-wide list.
class RSModuleManager_Server : public RSModuleManager_Base,
                               public std::enable_shared_from_this<RSModuleManager_Server>
{
public:
    // The first manager of the ID, made when there is none.
    static std::shared_ptr<RSModuleManager_Server> GetOrCreateForSession(std::int32_t sessionID);
    // Shuts the manager of the ID down and drops it from the list.
    static void RemoveForSession(std::int32_t sessionID);

    using RSModuleManager_Base::RSModuleManager_Base;

    bool InitSupportedModules(std::uint32_t editionCode) override;

protected:
    bool ProcessRSCommand(const std::shared_ptr<klhelper::BCommand>& command,
                          const std::shared_ptr<CRemoteSupportSession>& session) override;
    bool ProcessSessionCommand(const std::shared_ptr<klhelper::BCommand>& command,
                               const std::shared_ptr<CRemoteSupportSession>& session) override;
    bool IsModuleAllowed(std::uint32_t type,
                         const klclientbase::RCAccessControl& access) const override;
    void TryCreateModule(std::uint32_t type,
                         const std::shared_ptr<IRSModuleFactory>& factory) override;

private:
    bool Received_DiscoverModules(const klhelper::BCommand& command,
                                  const std::shared_ptr<CRemoteSupportSession>& session);
    bool Received_SubscribeModules(const klhelper::BCommand& command,
                                   const std::shared_ptr<CRemoteSupportSession>& session);
    // Starts one requested module with the features both sides have; true
    // with the agreed features and its run state when it went from stopped
    // (or failed) to initialised.
    bool SubscribeModule(std::uint32_t type, std::uint64_t requested,
                         const std::shared_ptr<CRemoteSupportSession>& session,
                         std::uint64_t& agreed, std::uint32_t& state);
    bool Received_SubscribeModuleConfirm(const klhelper::BCommand& command,
                                         const std::shared_ptr<CRemoteSupportSession>& session);
    bool Received_UnsubscribeModule(const klhelper::BCommand& command,
                                    const std::shared_ptr<CRemoteSupportSession>& session);
    bool Received_DiscoverProvidedFeatures(const std::shared_ptr<klhelper::BCommand>& command,
                                           const std::shared_ptr<CRemoteSupportSession>& session);
    // Offers the command to the modules whose run state is in the mask, in
    // type order; the first that takes it ends the search.
    bool ForwardToModules(const std::shared_ptr<klhelper::BCommand>& command,
                          const std::shared_ptr<CRemoteSupportSession>& session,
                          std::uint32_t stateMask);
    void TryAddCommonModule(std::uint32_t type);
};

}  // namespace klremotesupport
