#include "network/sessions/registry/SessionEnvironment.h"

#include <mutex>

#include "core/system/SystemInformation.h"
#include "core/wire/BCommand.h"
#include "network/NetworkStartup.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/IoServiceTimer.h"
#include "network/ipc/terminal/CTerminalServer.h"
#include "network/proxy/CProxyConfiguration.h"
#include "settings/classes/MachineSettings.h"
#include "transport/connections/IConnection.h"

namespace klnetwork
{
namespace
{
std::mutex& EnvironmentMutex()
{
    static std::mutex mutex;
    return mutex;
}

SessionEnvironment& StoredEnvironment()
{
    static SessionEnvironment environment;
    return environment;
}

template <typename Function>
void FillIfEmpty(Function& field, Function fallback)
{
    if (!field)
    {
        field = std::move(fallback);
    }
}
}  // namespace

SessionEnvironment GetSessionEnvironment()
{
    SessionEnvironment environment;
    {
        std::lock_guard<std::mutex> lock(EnvironmentMutex());
        environment = StoredEnvironment();
    }
    FillIfEmpty<decltype(environment.sendToProcesses)>(
        environment.sendToProcesses,
        [](klhelper::BCommand& command, std::uint32_t mask, int osSession, bool flag)
        {
            const auto server = GetIpcServer();
            if (!server)
            {
                return false;
            }
            server->SendToProcesses(command, mask, osSession, flag);
            return true;
        });
    FillIfEmpty<decltype(environment.dropQueuedCommands)>(
        environment.dropQueuedCommands,
        [](int osSession, std::uint32_t sessionID)
        {
            if (const auto server = GetIpcServer())
            {
                server->DropQueuedSessionCommands(osSession, sessionID);
            }
        });
    FillIfEmpty<decltype(environment.showMessageBox)>(
        environment.showMessageBox,
        [](const std::wstring& caption, const std::wstring& text, int osSession)
        {
            if (const auto server = GetIpcServer())
            {
                server->ShowMessageBox(caption, text, osSession, 0);
            }
        });
    FillIfEmpty<decltype(environment.startDesktopProcess)>(
        environment.startDesktopProcess,
        [](std::uint32_t clientID)
        {
            const auto terminal = GetTerminalServer();
            return terminal ? terminal->StartDesktopProcess(clientID) : -1;
        });
    FillIfEmpty<decltype(environment.setRemoteSessionFlag)>(
        environment.setRemoteSessionFlag,
        [](int osSession, std::uint32_t value)
        {
            if (const auto terminal = GetTerminalServer())
            {
                terminal->SetRemoteSessionFlag(osSession, value);
            }
        });
    FillIfEmpty<decltype(environment.isDesktopConnected)>(
        environment.isDesktopConnected,
        [](int osSession)
        {
            const auto terminal = GetTerminalServer();
            return terminal && terminal->IsDesktopProcessRunning(osSession);
        });
    FillIfEmpty<decltype(environment.runningProcessTypes)>(
        environment.runningProcessTypes,
        [](int osSession) -> std::uint32_t
        {
            const auto server = GetIpcServer();
            return server ? server->GetRunningProcessTypes(osSession) : 0;
        });
    FillIfEmpty<decltype(environment.setRemoteLogoffTime)>(
        environment.setRemoteLogoffTime,
        [](int osSession, std::chrono::system_clock::time_point time)
        {
            if (const auto terminal = GetTerminalServer())
            {
                terminal->SetRemoteLogoffTime(osSession, time);
            }
        });
    FillIfEmpty<decltype(environment.desktopProgramProblem)>(
        environment.desktopProgramProblem,
        []
        {
            const auto terminal = GetTerminalServer();
            return terminal ? terminal->DesktopProgramProblem() : std::wstring();
        });
    FillIfEmpty<decltype(environment.consoleUser)>(
        environment.consoleUser,
        []
        {
            const auto terminal = GetTerminalServer();
            return terminal ? terminal->GetConsoleSession() : -1;
        });
    FillIfEmpty<decltype(environment.settings)>(environment.settings,
                                                []() -> std::shared_ptr<klhelper::ISettings>
                                                { return GetNetworkMachineSettings(); });
    FillIfEmpty<decltype(environment.onlineProxy)>(
        environment.onlineProxy,
        []() -> std::optional<std::optional<klhelper::ProxyOptions>>
        {
            const auto configuration = GetProxyConfiguration();
            if (!configuration)
            {
                return std::nullopt;
            }
            return configuration->GetProxyOptions();
        });
    FillIfEmpty<decltype(environment.routerPort)>(
        environment.routerPort,
        [](int portIndex) { return klasiolib::IConnection::GetDefaultPort(portIndex); });
    FillIfEmpty<decltype(environment.timers)>(environment.timers, &StartIoServiceTimer);
    FillIfEmpty<decltype(environment.tickMilliseconds)>(environment.tickMilliseconds,
                                                        [] { return klhelper::GetTickCount(); });
    return environment;
}

void SetSessionEnvironment(SessionEnvironment environment)
{
    std::lock_guard<std::mutex> lock(EnvironmentMutex());
    StoredEnvironment() = std::move(environment);
}

}  // namespace klnetwork
