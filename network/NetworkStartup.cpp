#include "network/NetworkStartup.h"

#include <mutex>

#include "core/identity/MID.h"
#include "core/logging/Logging.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/logheader/LogStartHeader.h"

namespace klnetwork
{
namespace
{

// The network start-up mutex and the state it guards.
struct StartupState
{
    std::mutex mutex;
    std::shared_ptr<IKLNetwork> hooks;
    bool started = false;
};

StartupState& State()
{
    static StartupState state;
    return state;
}

}  // namespace

void InitializeNetwork(std::shared_ptr<IKLNetwork> hooks)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().hooks = std::move(hooks);
    klhelper::Log(L"InitializeNetwork()", klhelper::LogLevelInfo);
}

bool StartupQuorlix(const std::wstring& language, int networkMode,
                    std::shared_ptr<klhelper::ProxyOptions> proxy)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    if (State().started || !State().hooks)
    {
        klhelper::Log(L"StartupQuorlix(): not initialised or already started",
                      klhelper::LogLevelError);
        return false;
    }
    klhelper::LogStartHeader::Instance()->WriteHeader(klshared::GetUserSettings(),
                                                      klhelper::MID::GetInstance());
    klhelper::Log(klhelper::LogFormat(L"StartupQuorlix(): language %1%, network mode %2%%3%") %
                      language % networkMode % (proxy ? L", with proxy" : L""),
                  klhelper::LogLevelInfo);
    State().started = true;
    return true;
}

void ShutdownQuorlix()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    if (!State().started)
    {
        return;
    }
    State().started = false;
    State().hooks.reset();
    klhelper::LogStartHeader::Instance()->StopTimer();
    klhelper::Log(L"ShutdownQuorlix()", klhelper::LogLevelInfo);
}

bool IsNetworkStarted()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().started;
}

}  // namespace klnetwork
