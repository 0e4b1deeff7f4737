// The remote-support module manager's base: the modules of a session, their
// states and which of them the partner and the access controls allow.
#include "gui/server/remotesupport/RSModuleManager_Server.h"

#include <algorithm>

#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"

#include "core/master/RSCommandFields.h"

#include "gui/server/remotesupport/CRemoteSupportSession.h"

namespace klremotesupport
{
namespace
{

constexpr std::uint64_t kNegotiatedAccessFlag = 8;

bool InSet(std::uint32_t type, std::initializer_list<std::uint32_t> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

RSModuleManager_Base::RSModuleManager_Base(std::int32_t sessionID) : m_sessionID(sessionID) {}

RSModuleManager_Base::~RSModuleManager_Base() = default;

bool RSModuleManager_Base::ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command,
                                          const std::shared_ptr<CRemoteSupportSession>& session)
{
    const std::uint8_t commandClass =
        command->GetParamUChar(klhelper::BCommand::kParamCommandClass).second;
    if (commandClass == klhelper::rscommand::kClass)
    {
        return ProcessRSCommand(command, session);
    }
    if (commandClass == 4)
    {
        return ProcessSessionCommand(command, session);
    }
    klhelper::Log(klhelper::LogFormat(L"RSModuleManager_Base::ProcessCommand. Received Command "
                                      L"with unknown CommandClass: %1%") %
                      static_cast<int>(commandClass),
                  klhelper::LogLevelError);
    return false;
}

void RSModuleManager_Base::SetSession(const std::weak_ptr<CRemoteSupportSession>& session)
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    m_session = session;
}

std::shared_ptr<CRemoteSupportSession> RSModuleManager_Base::GetSession() const
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    return m_session.lock();
}

std::shared_ptr<RSModule> RSModuleManager_Base::GetModule(RSModuleType type) const
{
    std::shared_lock<std::shared_mutex> lock(m_modulesMutex);
    const auto found = m_modules.find(static_cast<std::uint32_t>(type));
    return found == m_modules.end() ? nullptr : found->second;
}

RSModuleManager_Base::Modules RSModuleManager_Base::CopyModules() const
{
    std::shared_lock<std::shared_mutex> lock(m_modulesMutex);
    return m_modules;
}

RSModuleManager_Base::Records RSModuleManager_Base::GetSupportedModules() const
{
    std::shared_lock<std::shared_mutex> lock(m_modulesMutex);
    return m_supported;
}

RSModuleManager_Base::Records RSModuleManager_Base::GetCommonModules() const
{
    std::shared_lock<std::shared_mutex> lock(m_modulesMutex);
    return m_common;
}

RSModuleManager_Base::Records RSModuleManager_Base::GetFilteredModules() const
{
    std::shared_lock<std::shared_mutex> lock(m_modulesMutex);
    return m_filtered;
}

void RSModuleManager_Base::Shutdown()
{
    Modules modules;
    {
        std::unique_lock<std::shared_mutex> lock(m_modulesMutex);
        modules.swap(m_modules);
    }
    // The hooks run outside the lock: a stopping module may ask the manager
    // for its session or tell it of its new state.
    const auto session = GetSession();
    for (const auto& [type, module] : modules)
    {
        module->setRunState(RunStateStopped, session);
    }
    SetSession({});
    std::lock_guard<std::mutex> lock(m_listenersMutex);
    m_listeners.clear();
}

void RSModuleManager_Base::RegisterModuleStateListener(
    const std::weak_ptr<IModuleStateListener>& listener)
{
    std::lock_guard<std::mutex> lock(m_listenersMutex);
    m_listeners.push_back(listener);
}

void RSModuleManager_Base::NotifyModuleStateChanged(RSModuleType type, std::uint32_t state)
{
    std::vector<std::weak_ptr<IModuleStateListener>> listeners;
    {
        std::lock_guard<std::mutex> lock(m_listenersMutex);
        listeners = m_listeners;
    }
    bool expired = false;
    for (const auto& weak : listeners)
    {
        if (const auto listener = weak.lock())
        {
            listener->OnModuleStateChanged(type, static_cast<int>(state));
        }
        else
        {
            expired = true;
        }
    }
    if (expired)
    {
        std::lock_guard<std::mutex> lock(m_listenersMutex);
        m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                         [](const auto& entry) { return entry.expired(); }),
                          m_listeners.end());
    }
}

bool RSModuleManager_Base::IsModuleSupportedByPartnerCapabilities(std::uint32_t type,
                                                                  std::uint64_t capabilities)
{
    const auto bit = [capabilities](unsigned number) { return (capabilities >> number & 1) != 0; };
    switch (type)
    {
        case 1:
            return bit(8);
        case 2:
            return bit(9);
        case 3:
        case 4:
        case 5:
        case 13:
        case 14:
            return true;
        case 6:
            return bit(10);
        case 7:
        case 8:
            return bit(11);
        case 9:
            return bit(13);
        case 10:
            return bit(14);
        case 11:
            return bit(15);
        case 12:
            return bit(12);
        case 15:
            return bit(17);
        case 16:
            return klhelper::IsEditionFullUnattendedOrPockethelp();
        default:
            return false;
    }
}

bool RSModuleManager_Base::IsModuleAllowedByAccessControl(
    std::uint32_t type, const klclientbase::RCAccessControl& access) const
{
    if (access.GetProfile() == klclientbase::RCAccessControl::kFullAccessProfile)
    {
        return true;
    }
    const auto session = GetSession();
    const bool flag8 = session && (session->GetNegotiatedFlags() & kNegotiatedAccessFlag) != 0;
    const auto permits = [flag8](int value) {
        return value == klclientbase::AccessAllowed ||
               (flag8 && value != klclientbase::AccessDenied);
    };
    if (permits(access.GetAllowPartnerViewDesktop()) &&
        (flag8 ? InSet(type, {1, 3, 5, 11, 12}) : InSet(type, {3, 5, 11, 12})))
    {
        return true;
    }
    if (permits(access.GetRemoteControl()) &&
        (flag8 ? InSet(type, {4, 6, 7, 8, 9, 10, 13, 14, 15})
               : InSet(type, {1, 4, 6, 7, 8, 9, 10, 13, 14, 15})))
    {
        return true;
    }
    if (permits(access.GetFileTransfer()) && type == 2)
    {
        return true;
    }
    return IsModuleAllowed(type, access);
}

void RSModuleManager_Base::ApplyAccessControls(const klclientbase::RCAccessControl& access,
                                               std::uint64_t partnerCapabilities,
                                               const std::shared_ptr<IRSModuleFactory>& factory)
{
    std::vector<std::uint32_t> toCreate;
    for (const auto& [type, flags] : GetSupportedModules())
    {
        if (!IsModuleSupportedByPartnerCapabilities(type, partnerCapabilities) ||
            !IsModuleAllowedByAccessControl(type, access))
        {
            std::unique_lock<std::shared_mutex> lock(m_modulesMutex);
            m_filtered[type] = flags;
            continue;
        }
        const auto common = GetCommonModules();
        if (common.count(type) != 0)
        {
            toCreate.push_back(type);
        }
    }
    for (const auto type : toCreate)
    {
        TryCreateModule(type, factory);
    }
}

}  // namespace klremotesupport
