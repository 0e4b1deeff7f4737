#include "gui/server/remotesupport/RSModule.h"

#include <array>
#include <utility>

#include "core/logging/Logging.h"
#include "gui/server/remotesupport/CRemoteSupportSession.h"
#include "gui/server/remotesupport/RSModuleManager_Server.h"

namespace klremotesupport
{
namespace
{

constexpr std::array<const wchar_t*, 17> kModuleTypeNames = {nullptr,
                                                             L"RSModuleType_Screen",
                                                             L"RSModuleType_Filetransfer",
                                                             L"RSModuleType_Chat",
                                                             L"RSModuleType_Clipboard",
                                                             L"RSModuleType_Monitoring",
                                                             L"RSModuleType_WifiConfiguration",
                                                             L"RSModuleType_MailConfiguration",
                                                             L"RSModuleType_ExchangeConfiguration",
                                                             L"RSModuleType_Apps",
                                                             L"RSModuleType_Processes",
                                                             L"RSModuleType_SystemLog",
                                                             L"RSModuleType_Screenshot",
                                                             L"RSModuleType_Nudge",
                                                             L"RSModuleType_PushURL",
                                                             L"RSModuleType_MobileConfiguration",
                                                             L"RSModuleType_SendFile"};

struct RunStateName
{
    std::uint32_t state;
    const wchar_t* name;
};
constexpr std::array<RunStateName, 7> kRunStateNames = {{
    {RunStateUndefined, L"RunState_Undefined"},
    {RunStateInitialized, L"RunState_Initialized"},
    {RunStatePending, L"RunState_Pending"},
    {RunStateStarted, L"RunState_Started"},
    {RunStateStopped, L"RunState_Stopped"},
    {RunStateError, L"RunState_Error"},
    {RunStateDisabled, L"RunState_Disabled"},
}};

}  // namespace

bool RSModuleTypeHelper::GetString(std::uint32_t type, std::wstring& name)
{
    if (type < kModuleTypeNames.size() && kModuleTypeNames[type])
    {
        name = kModuleTypeNames[type];
        return true;
    }
    klhelper::Log(
        klhelper::LogFormat(L"RSModuleTypeHelper::GetString: RSModuleType %1% not known.") % type,
        klhelper::LogLevelWarning);
    name.clear();
    return false;
}

std::wstring RSModuleTypeHelper::NameOf(std::uint32_t type)
{
    std::wstring name;
    return GetString(type, name) ? name : std::to_wstring(type);
}

bool ModuleRunStateTypeHelper::GetString(std::uint32_t state, std::wstring& name)
{
    for (const auto& entry : kRunStateNames)
    {
        if (entry.state == state)
        {
            name = entry.name;
            return true;
        }
    }
    klhelper::Log(
        klhelper::LogFormat(L"ModuleRunStateTypeHelper::GetString: ModuleRunState %1% not known.") %
            state,
        klhelper::LogLevelWarning);
    name.clear();
    return false;
}

std::wstring ModuleRunStateTypeHelper::NameOf(std::uint32_t state)
{
    std::wstring name;
    return GetString(state, name) ? name : std::to_wstring(state);
}

RSModule::RSModule(RSModuleType type, std::uint32_t supportedFlagsLow,
                   std::uint32_t supportedFlagsHigh,
                   const std::weak_ptr<RSModuleManager_Base>& manager)
    : m_type(type),
      m_supportedFlags(static_cast<std::uint64_t>(supportedFlagsHigh) << 32 | supportedFlagsLow),
      m_manager(manager)
{
}

RSModule::~RSModule() = default;

bool RSModule::ProcessSessionCommand(const std::shared_ptr<klhelper::BCommand>& /*command*/,
                                     const std::shared_ptr<CRemoteSupportSession>& /*session*/)
{
    return false;
}

bool RSModule::ProcessRSCommand(const std::shared_ptr<klhelper::BCommand>& /*command*/,
                                const std::shared_ptr<CRemoteSupportSession>& /*session*/)
{
    return false;
}

bool RSModule::init(const std::shared_ptr<CRemoteSupportSession>& /*session*/)
{
    return true;
}
bool RSModule::OnInitialized(const std::shared_ptr<CRemoteSupportSession>& /*session*/)
{
    return true;
}
bool RSModule::start(const std::shared_ptr<CRemoteSupportSession>& /*session*/)
{
    return true;
}
bool RSModule::OnStarted(const std::shared_ptr<CRemoteSupportSession>& /*session*/)
{
    return true;
}
bool RSModule::stop(const std::shared_ptr<CRemoteSupportSession>& /*session*/)
{
    return true;
}

std::uint32_t RSModule::GetRunState() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_runState;
}

std::uint64_t RSModule::GetFeatureFlags() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_activeFlags;
}

void RSModule::ChangeRunState(std::uint32_t state)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_runState == state)
        {
            return;
        }
        m_runState = state;
    }
    NotifyRSModuleManager(state);
}

void RSModule::NotifyRSModuleManager(std::uint32_t state)
{
    const auto manager = m_manager.lock();
    if (!manager)
    {
        klhelper::Log(L"RSModule::NotifyRSModuleManager: pModuleManager is null",
                      klhelper::LogLevelError);
        return;
    }
    manager->NotifyModuleStateChanged(m_type, state);
}

std::uint32_t RSModule::setRunState(std::uint32_t state,
                                    const std::shared_ptr<CRemoteSupportSession>& session)
{
    const std::uint32_t previous = GetRunState();
    const std::wstring name = RSModuleTypeHelper::NameOf(static_cast<std::uint32_t>(m_type));
    // One step of the table: allowed sources, the hook and the log texts.
    const auto step = [&](std::uint32_t allowed, auto&& hook, const wchar_t* done,
                          const wchar_t* failed, auto&& after)
    {
        if ((previous & allowed) == 0)
        {
            return;
        }
        if (!hook())
        {
            klhelper::Log(klhelper::LogFormat(failed) % name, klhelper::LogLevelError);
            ChangeRunState(RunStateError);
            return;
        }
        klhelper::Log(klhelper::LogFormat(done) % name, klhelper::LogLevelInfo);
        ChangeRunState(state);
        after();
    };
    const auto nothing = [] {};
    switch (state)
    {
        case RunStateInitialized:
            step(
                RunStateUndefined | RunStateStopped | RunStateError, [&] { return init(session); },
                L"Module initialized: %1%", L"Init Module failed: %1%",
                [&] { OnInitialized(session); });
            break;
        case RunStatePending:
            if (previous == RunStateInitialized)
            {
                ChangeRunState(RunStatePending);
            }
            break;
        case RunStateStarted:
            step(
                RunStateInitialized | RunStatePending, [&] { return start(session); },
                L"Module started: %1%", L"Start Module failed: %1%", [&] { OnStarted(session); });
            break;
        case RunStateStopped:
            step(
                RunStateStarted, [&] { return stop(session); }, L"Module stopped: %1%",
                L"Stop Module failed: %1%", nothing);
            break;
        case RunStateError:
            ChangeRunState(RunStateError);
            break;
        default:
            klhelper::Log(klhelper::LogFormat(L"RSModule::setRunState: Unhandled state: %1% "
                                              L"current state: %2%") %
                              ModuleRunStateTypeHelper::NameOf(state) %
                              ModuleRunStateTypeHelper::NameOf(previous),
                          klhelper::LogLevelError);
            break;
    }
    return previous;
}

bool RSModule::setFeatureFlags(std::uint64_t flags)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_runState != RunStateUndefined && m_runState != RunStateStopped)
    {
        klhelper::Log(
            klhelper::LogFormat(L"RSModule::setFeatureFlags: skipped - wrong runstate %1%") %
                ModuleRunStateTypeHelper::NameOf(m_runState),
            klhelper::LogLevelError);
        return false;
    }
    if ((flags & ~m_supportedFlags) != 0)
    {
        klhelper::Log(L"RSModule::setFeatureFlags: skipped - flags not supported",
                      klhelper::LogLevelError);
        return false;
    }
    m_activeFlags = flags;
    return true;
}

std::shared_ptr<CRemoteSupportSession> RSModule::GetSession() const
{
    const auto manager = m_manager.lock();
    return manager ? manager->GetSession() : nullptr;
}

int RSModule::TrySendModuleCommand(klhelper::BCommand& command, std::uint32_t streamType,
                                   bool expectAnswer)
{
    const std::uint32_t state = GetRunState();
    int result = SendFailed;
    switch (state)
    {
        case RunStateStarted:
        {
            const auto session = GetSession();
            if (!session)
            {
                klhelper::Log(L"RSModule::TrySendModuleCommand: pSession is null",
                              klhelper::LogLevelError);
                return SendFailed;
            }
            if (expectAnswer)
            {
                session->SendRequestOnStream(command, streamType);
            }
            else
            {
                session->SendCommandOnStream(command, streamType);
            }
            return SendOk;
        }
        case RunStateUndefined:
        case RunStateInitialized:
        case RunStatePending:
            result = SendNotStarted;
            break;
        case RunStateStopped:
            result = SendStopped;
            break;
        case RunStateDisabled:
            result = SendDisabled;
            break;
        case RunStateError:
            result = SendFailed;
            break;
        default:
            klhelper::Log(
                klhelper::LogFormat(L"RSModule::TrySendModuleCommand: Unknown runstate: %1%") %
                    state,
                klhelper::LogLevelError);
            result = SendFailed;
            break;
    }
    klhelper::Log(klhelper::LogFormat(L"RSModule::TrySendModuleCommand: Module %1% is not started "
                                      L"yet. Runstate: %2%") %
                      RSModuleTypeHelper::NameOf(static_cast<std::uint32_t>(m_type)) %
                      ModuleRunStateTypeHelper::NameOf(state),
                  klhelper::LogLevelVerbose);
    return result;
}

}  // namespace klremotesupport
