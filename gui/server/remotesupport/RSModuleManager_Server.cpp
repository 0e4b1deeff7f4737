#include "gui/server/remotesupport/RSModuleManager_Server.h"

#include <algorithm>
#include <list>
#include <optional>
#include <utility>

#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"

#include "core/master/RSCommandFields.h"

#include "gui/server/remotesupport/CRemoteSupportSession.h"

namespace klremotesupport
{
namespace
{

constexpr std::uint8_t kManagerRSClass = klhelper::rscommand::kClass;
namespace rsmodules = klhelper::rscommand::modules;
constexpr std::uint32_t kAllModules = 0xFFFFFFFFu;
constexpr std::uint32_t kManagerMainStream = 14;
// Module 16 is the only one made here.
constexpr std::uint64_t kSendFileFlags = 1;

std::mutex g_managersMutex;
std::list<std::shared_ptr<RSModuleManager_Server>> g_managers;

template <typename Value>
klhelper::ByteArrayTuple ElementOf(Value value)
{
    klhelper::ByteArrayTuple bytes = klhelper::ByteArrayTuple::Allocate(sizeof(Value));
    if constexpr (sizeof(Value) == 4)
    {
        klhelper::WriteLE32(bytes.Data(), value);
    }
    else
    {
        klhelper::WriteLE64(bytes.Data(), value);
    }
    return bytes;
}

template <typename Value>
void PutList(klhelper::BCommand& command, std::uint8_t number, const std::vector<Value>& values)
{
    command.SetParamVector(number, values, [](Value value) { return ElementOf(value); });
}

// A list of 4- or 8-byte values; nothing when absent or malformed.
template <typename Value>
std::optional<std::vector<Value>> ReadList(const klhelper::BCommand& command, std::uint8_t number)
{
    if (!command.HasParam(number))
    {
        return std::nullopt;
    }
    try
    {
        return command
            .GetParamVector(number,
                            [](const klhelper::ByteArrayTuple& element) -> Value
                            {
                                if (element.length != sizeof(Value))
                                {
                                    throw klhelper::CException("module list: element size");
                                }
                                if constexpr (sizeof(Value) == 4)
                                {
                                    return klhelper::ReadLE32(element.Data());
                                }
                                else
                                {
                                    return klhelper::ReadLE64(element.Data());
                                }
                            })
            .second;
    }
    catch (const klhelper::CException&)
    {
        return std::nullopt;
    }
}

}  // namespace

// --- Server.

std::shared_ptr<RSModuleManager_Server> RSModuleManager_Server::GetOrCreateForSession(
    std::int32_t sessionID)
{
    std::lock_guard<std::mutex> lock(g_managersMutex);
    for (const auto& manager : g_managers)
    {
        if (manager->GetSessionID() == sessionID)
        {
            return manager;
        }
    }
    g_managers.push_back(std::make_shared<RSModuleManager_Server>(sessionID));
    return g_managers.back();
}

void RSModuleManager_Server::RemoveForSession(std::int32_t sessionID)
{
    std::shared_ptr<RSModuleManager_Server> removed;
    {
        std::lock_guard<std::mutex> lock(g_managersMutex);
        const auto found = std::find_if(g_managers.begin(), g_managers.end(),
                                        [sessionID](const auto& manager)
                                        { return manager->GetSessionID() == sessionID; });
        if (found == g_managers.end())
        {
            return;
        }
        removed = *found;
        g_managers.erase(found);
    }
    // Shut down outside the list's lock: the stopping modules' hooks may
    // look their own manager up.
    removed->Shutdown();
}

bool RSModuleManager_Server::InitSupportedModules(std::uint32_t editionCode)
{
    std::unique_lock<std::shared_mutex> lock(m_modulesMutex);
    switch (editionCode)
    {
        case 3:
        case 4:
        case 5:
        case 6:
            if (klhelper::IsEditionFullUnattendedOrPockethelp())
            {
                m_supported[static_cast<std::uint32_t>(RSModuleType::SendFile)] = kSendFileFlags;
            }
            break;
        case 2:
            // The screen and clipboard modules of this code are offered
            // but never made here (the factory makes only the send-file
            // module), as their edition predicates hold in this program.
            m_supported[static_cast<std::uint32_t>(RSModuleType::Screen)] = 1;
            m_supported[static_cast<std::uint32_t>(RSModuleType::Clipboard)] = 3;
            break;
        default:
            break;
    }
    return !m_supported.empty();
}

bool RSModuleManager_Server::ProcessRSCommand(const std::shared_ptr<klhelper::BCommand>& command,
                                              const std::shared_ptr<CRemoteSupportSession>& session)
{
    switch (command->GetCommandType())
    {
        case klhelper::RSCmdDiscoverModules:
            return Received_DiscoverModules(*command, session);
        case klhelper::RSCmdSubscribeModules:
            return Received_SubscribeModules(*command, session);
        case klhelper::RSCmdSubscribeModulesConfirmed:
            return Received_SubscribeModuleConfirm(*command, session);
        case klhelper::RSCmdUnsubscribeModules:
            return Received_UnsubscribeModule(*command, session);
        case klhelper::RSCmdDiscoverProvidedFeatures:
            Received_DiscoverProvidedFeatures(command, session);
            return true;
        case klhelper::RSCmdRequestProvidedFeatures:
            return ForwardToModules(
                command, session,
                RunStateUndefined | RunStateInitialized | RunStatePending | RunStateStarted);
        default:
            return ForwardToModules(command, session, RunStateStarted);
    }
}

bool RSModuleManager_Server::ForwardToModules(const std::shared_ptr<klhelper::BCommand>& command,
                                              const std::shared_ptr<CRemoteSupportSession>& session,
                                              std::uint32_t stateMask)
{
    for (const auto& [type, module] : CopyModules())
    {
        if ((module->GetRunState() & stateMask) != 0 && module->ProcessRSCommand(command, session))
        {
            return true;
        }
    }
    return false;
}

bool RSModuleManager_Server::ProcessSessionCommand(
    const std::shared_ptr<klhelper::BCommand>& command,
    const std::shared_ptr<CRemoteSupportSession>& session)
{
    for (const auto& [type, module] : CopyModules())
    {
        if (module->GetRunState() == RunStateStarted &&
            module->ProcessSessionCommand(command, session))
        {
            return true;
        }
    }
    return false;
}

void RSModuleManager_Server::TryAddCommonModule(std::uint32_t type)
{
    std::wstring name;
    if (!RSModuleTypeHelper::GetString(type, name))
    {
        name = std::to_wstring(type);
        klhelper::Log(klhelper::LogFormat(L"RSModuleManager_Server::TryAddCommonModule: Unknown "
                                          L"Module with RSModuleType %1%") %
                          type,
                      klhelper::LogLevelError);
    }
    std::unique_lock<std::shared_mutex> lock(m_modulesMutex);
    const auto found = m_supported.find(type);
    if (found == m_supported.end())
    {
        lock.unlock();
        klhelper::Log(klhelper::LogFormat(L"RSModuleManager_Server::TryAddCommonModule: Module "
                                          L"'%1%' is not supported locally!") %
                          name,
                      klhelper::LogLevelWarning);
        return;
    }
    m_common[type] = found->second;
}

bool RSModuleManager_Server::Received_DiscoverModules(
    const klhelper::BCommand& command, const std::shared_ptr<CRemoteSupportSession>& session)
{
    const auto types = ReadList<std::uint32_t>(command, rsmodules::kParamTypes);
    if (!types)
    {
        klhelper::Log(L"RSModuleManager_Server::Received_DiscoverModules: wrong content",
                      klhelper::LogLevelError);
        return false;
    }
    if (types->size() == 1 && types->front() == kAllModules)
    {
        std::unique_lock<std::shared_mutex> lock(m_modulesMutex);
        for (const auto& record : m_supported)
        {
            m_common.insert(record);
        }
    }
    else if (types->empty())
    {
        klhelper::Log(L"RSModuleManager_Server::Received_DiscoverModules: empty modules vector",
                      klhelper::LogLevelError);
        return false;
    }
    else
    {
        for (const auto type : *types)
        {
            TryAddCommonModule(type);
        }
    }
    std::vector<std::uint32_t> commonTypes;
    std::vector<std::uint64_t> commonFlags;
    for (const auto& [type, flags] : GetCommonModules())
    {
        commonTypes.push_back(type);
        commonFlags.push_back(flags);
    }
    if (commonTypes.empty())
    {
        klhelper::Log(
            L"RSModuleManager_Server::Received_DiscoverModules: no common modules could "
            L"be determined, returning empty data!",
            klhelper::LogLevelError);
        commonTypes.push_back(0);
        commonFlags.push_back(0);
    }
    klhelper::BCommand answer(klhelper::RSCmdDiscoverModulesResponse, kManagerRSClass, nullptr);
    PutList(answer, rsmodules::kParamTypes, commonTypes);
    PutList(answer, rsmodules::kParamFlags, commonFlags);
    if (session)
    {
        session->SendCommandOnStream(answer, kManagerMainStream);
    }
    return true;
}

bool RSModuleManager_Server::SubscribeModule(std::uint32_t type, std::uint64_t requested,
                                             const std::shared_ptr<CRemoteSupportSession>& session,
                                             std::uint64_t& agreed, std::uint32_t& state)
{
    if (type == 0)
    {
        klhelper::Log(
            L"RSModuleManager_Server::Received_SubscribeModules: undefined module "
            L"type received",
            klhelper::LogLevelError);
        return false;
    }
    const auto module = GetModule(static_cast<RSModuleType>(type));
    if (!module)
    {
        klhelper::Log(klhelper::LogFormat(L"RSModuleManager_Server::Received_SubscribeModules: "
                                          L"Module not found: %1%") %
                          type,
                      klhelper::LogLevelError);
        return false;
    }
    const std::uint64_t supported = module->GetSupportedFeatureFlags();
    agreed = supported & requested;
    if (agreed == 0)
    {
        klhelper::Log(klhelper::LogFormat(L"RSModuleManager_Server::Received_SubscribeModules: "
                                          L"Module Feature not supported: %1% %2%") %
                          supported % requested,
                      klhelper::LogLevelWarning);
        return false;
    }
    module->setFeatureFlags(agreed);
    const std::uint32_t previous = module->setRunState(RunStateInitialized, session);
    state = module->GetRunState();
    const bool fromAllowed =
        previous == RunStateUndefined || previous == RunStateStopped || previous == RunStateError;
    if (fromAllowed && (state != previous || previous == RunStateError))
    {
        return true;
    }
    klhelper::Log(klhelper::LogFormat(L"RSModuleManager_Server::Received_SubscribeModules: "
                                      L"Init Module failed: %1% - %2%") %
                      type % previous,
                  klhelper::LogLevelError);
    return false;
}

bool RSModuleManager_Server::Received_SubscribeModules(
    const klhelper::BCommand& command, const std::shared_ptr<CRemoteSupportSession>& session)
{
    auto types = ReadList<std::uint32_t>(command, rsmodules::kParamTypes);
    auto requested = ReadList<std::uint64_t>(command, rsmodules::kParamFlags);
    if (!types || !requested || types->empty() || types->size() != requested->size())
    {
        return false;
    }
    if (types->size() == 1 && types->front() == kAllModules)
    {
        const std::uint64_t flags = requested->front();
        types->clear();
        requested->clear();
        for (const auto& entry : CopyModules())
        {
            types->push_back(entry.first);
            requested->push_back(flags);
        }
    }
    std::vector<std::uint32_t> answerTypes;
    std::vector<std::uint64_t> answerFlags;
    std::vector<std::uint32_t> answerStates;
    for (std::size_t i = 0; i < types->size(); ++i)
    {
        const std::uint32_t type = (*types)[i];
        std::uint64_t agreed = 0;
        std::uint32_t state = 0;
        if (SubscribeModule(type, (*requested)[i], session, agreed, state))
        {
            answerTypes.push_back(type);
            answerFlags.push_back(agreed);
            answerStates.push_back(state);
        }
    }
    const bool any = !answerTypes.empty();
    if (!any)
    {
        klhelper::Log(
            L"RSModuleManager_Server::Received_SubscribeModules: Could not find matching "
            L"modules",
            klhelper::LogLevelWarning);
        answerTypes.push_back(0);
        answerFlags.push_back(0);
        answerStates.push_back(0);
    }
    klhelper::BCommand answer(klhelper::RSCmdSubscribeModulesResponse, kManagerRSClass, nullptr);
    PutList(answer, rsmodules::kParamTypes, answerTypes);
    PutList(answer, rsmodules::kParamFlags, answerFlags);
    PutList(answer, rsmodules::kParamSubscribedStates, answerStates);
    if (session)
    {
        session->SendCommandOnStream(answer, kManagerMainStream);
    }
    return any;
}

bool RSModuleManager_Server::Received_SubscribeModuleConfirm(
    const klhelper::BCommand& command, const std::shared_ptr<CRemoteSupportSession>& session)
{
    const auto types = ReadList<std::uint32_t>(command, rsmodules::kParamTypes)
                           .value_or(std::vector<std::uint32_t>());
    if (types.empty())
    {
        klhelper::Log(
            L"RSModuleManager_Server::Received_SubscribeModuleConfirm: no modules where "
            L"started on client side",
            klhelper::LogLevelError);
    }
    bool result = false;
    std::vector<std::uint32_t> answerTypes;
    std::vector<std::uint32_t> answerStates;
    for (const auto type : types)
    {
        if (!session || type == 0)
        {
            klhelper::Log(klhelper::LogFormat(L"RSModuleManager_Server::Received_"
                                              L"SubscribeModuleConfirm: unknown module type "
                                              L"received: %1%") %
                              type,
                          klhelper::LogLevelError);
            continue;
        }
        const auto module = GetModule(static_cast<RSModuleType>(type));
        if (!module)
        {
            klhelper::Log(klhelper::LogFormat(L"RSModuleManager_Server::Received_"
                                              L"SubscribeModuleConfirm: module not found: %1%") %
                              type,
                          klhelper::LogLevelError);
            continue;
        }
        result = true;
        if (session->GetState() == 4)
        {
            module->setRunState(RunStateStarted, session);
            answerTypes.push_back(type);
            answerStates.push_back(module->GetRunState());
        }
    }
    klhelper::BCommand answer(klhelper::RSCmdSubscribeModulesConfirmedResponse, kManagerRSClass,
                              nullptr);
    PutList(answer, rsmodules::kParamTypes, answerTypes);
    PutList(answer, rsmodules::kParamConfirmedStates, answerStates);
    if (session)
    {
        session->SendCommandOnStream(answer, kManagerMainStream);
    }
    return result;
}

bool RSModuleManager_Server::Received_UnsubscribeModule(
    const klhelper::BCommand& command, const std::shared_ptr<CRemoteSupportSession>& session)
{
    const auto types = ReadList<std::uint32_t>(command, rsmodules::kParamTypes)
                           .value_or(std::vector<std::uint32_t>());
    if (types.empty())
    {
        klhelper::Log(
            L"RSModuleManager_Server::Received_UnsubscribeModules: remote module id list "
            L"is empty!",
            klhelper::LogLevelWarning);
    }
    std::vector<std::uint32_t> stopped;
    for (const auto type : types)
    {
        if (type == 0)
        {
            klhelper::Log(
                L"RSModuleManager_Server::Received_UnsubscribeModule: unknown module "
                L"type received",
                klhelper::LogLevelError);
            continue;
        }
        const auto module = GetModule(static_cast<RSModuleType>(type));
        if (!module)
        {
            klhelper::Log(
                klhelper::LogFormat(L"RSModuleManager_Server::Received_UnsubscribeModule: "
                                    L"module not found: %1%") %
                    type,
                klhelper::LogLevelError);
            continue;
        }
        module->setRunState(RunStateStopped, session);
        stopped.push_back(type);
    }
    const bool any = !stopped.empty();
    if (!any)
    {
        klhelper::Log(
            L"RSModuleManager_Server::Received_UnsubscribeModule: could not find "
            L"matching modules",
            klhelper::LogLevelWarning);
        stopped.push_back(0);
    }
    klhelper::BCommand answer(klhelper::RSCmdUnsubscribeModulesResponse, kManagerRSClass, nullptr);
    PutList(answer, rsmodules::kParamTypes, stopped);
    if (session)
    {
        session->SendCommandOnStream(answer, kManagerMainStream);
    }
    return any;
}

bool RSModuleManager_Server::Received_DiscoverProvidedFeatures(
    const std::shared_ptr<klhelper::BCommand>& command,
    const std::shared_ptr<CRemoteSupportSession>& session)
{
    if (ForwardToModules(
            command, session,
            RunStateUndefined | RunStateInitialized | RunStatePending | RunStateStarted))
    {
        return true;
    }
    klhelper::BCommand answer(klhelper::RSCmdDiscoverProvidedFeaturesResponse, kManagerRSClass,
                              nullptr);
    namespace providedfeatures = klhelper::rscommand::providedfeatures;
    answer.AddParamUInt(providedfeatures::kParamModule,
                        command->GetParamUInt(klhelper::rscommand::kParamModule).second);
    // An empty list: a present parameter without elements.
    answer.SetEmptyParam(providedfeatures::kParamFeatures);
    if (session)
    {
        session->SendCommandOnStream(answer, kManagerMainStream);
    }
    return true;
}

bool RSModuleManager_Server::IsModuleAllowed(std::uint32_t type,
                                             const klclientbase::RCAccessControl& access) const
{
    return type == static_cast<std::uint32_t>(RSModuleType::SendFile) &&
           klhelper::IsEditionFullUnattendedOrPockethelp() &&
           access.GetShareFilesWithMe() == klclientbase::AccessAllowed;
}

void RSModuleManager_Server::TryCreateModule(std::uint32_t type,
                                             const std::shared_ptr<IRSModuleFactory>& factory)
{
    std::uint64_t flags = 0;
    {
        std::shared_lock<std::shared_mutex> lock(m_modulesMutex);
        const auto common = m_common.find(type);
        if (common == m_common.end())
        {
            lock.unlock();
            klhelper::Log(klhelper::LogFormat(L"RSModuleManager_Server::TryCreateModule: Module "
                                              L"%1% is no common module.") %
                              type,
                          klhelper::LogLevelError);
            return;
        }
        if (m_filtered.count(type) != 0)
        {
            lock.unlock();
            klhelper::Log(klhelper::LogFormat(L"RSModuleManager_Server::TryCreateModule: Module "
                                              L"%1% is filtered.") %
                              type,
                          klhelper::LogLevelError);
            return;
        }
        flags = common->second;
    }
    std::unique_lock<std::shared_mutex> lock(m_modulesMutex);
    if (m_modules.count(type) != 0)
    {
        lock.unlock();
        klhelper::Log(klhelper::LogFormat(L"RSModuleManager_Server::TryCreateModule: Module %1% "
                                          L"already exists.") %
                          type,
                      klhelper::LogLevelWarning);
        return;
    }
    if (!factory)
    {
        return;
    }
    auto module =
        factory->CreateModule(static_cast<RSModuleType>(type), static_cast<std::uint32_t>(flags),
                              static_cast<std::uint32_t>(flags >> 32), shared_from_this());
    // An empty result is not stored: the lookups and the shutdown expect
    // live modules in the map.
    if (module)
    {
        m_modules[type] = std::move(module);
    }
}

}  // namespace klremotesupport
