#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/net/ProxyOptions.h"

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klnetwork
{

class KLSessionInformation;
class NegotiateEncryptionBase;

// What the session objects use of the network side's process-wide objects:
// the IPC server's send, discard and message box, the terminal server's
// desktop start and session flags, the machine settings, the online state
// with its proxy, the router's port and one-shot timers. A field left empty
// is the process's own object (GetIpcServer, GetTerminalServer,
// GetNetworkMachineSettings, GetProxyConfiguration, the transport's default
// port, StartIoServiceTimer, the tick counter); tests set their own.
//
// Threads: any; the functions are called without a lock held.
struct SessionEnvironment
{
    // A one-shot timer: calls the function after the delay unless the
    // handle was released first.
    using TimerFactory =
        std::function<std::shared_ptr<void>(std::chrono::milliseconds, std::function<void()>)>;

    // To the processes of the mask in the OS session; false when there is
    // no IPC server.
    std::function<bool(klhelper::BCommand& command, std::uint32_t mask, int osSession, bool flag)>
        sendToProcesses;
    std::function<void(int osSession, std::uint32_t sessionID)> dropQueuedCommands;
    std::function<void(const std::wstring& caption, const std::wstring& text, int osSession)>
        showMessageBox;
    // The OS session whose desktop process serves the machine ID (the
    // console user's), or -1.
    std::function<int(std::uint32_t clientID)> startDesktopProcess;
    std::function<void(int osSession, std::uint32_t value)> setRemoteSessionFlag;
    std::function<bool(int osSession)> isDesktopConnected;
    // 1 OR the process types connected for the OS session (the IPC
    // server's), 0 without a server.
    std::function<std::uint32_t(int osSession)> runningProcessTypes;
    // The terminal server's remote logoff time of the OS session.
    std::function<void(int osSession, std::chrono::system_clock::time_point time)>
        setRemoteLogoffTime;
    // Why the desktop program cannot run, as a sentence that says how to
    // build it; empty when it can (HelperPrograms.h).
    std::function<std::wstring()> desktopProgramProblem;
    // The user at the console, or -1.
    std::function<int()> consoleUser;
    std::function<std::shared_ptr<klhelper::ISettings>()> settings;
    // Absent while offline; the proxy of the connections otherwise.
    std::function<std::optional<std::optional<klhelper::ProxyOptions>>()> onlineProxy;
    // The port a router or a LAN partner listens on for a connection kind.
    std::function<std::uint16_t(int portIndex)> routerPort;
    TimerFactory timers;
    // The millisecond tick counter (klhelper::GetTickCount).
    std::function<std::uint64_t()> tickMilliseconds;
    // The last session with a live carrier has finished; the registry's
    // OS-session control (which may lock the screen) when empty.
    std::function<void(int osSession)> lastSessionTerminated;
    // The session encryption negotiation (NegotiateEncryptionBase::Create
    // when empty): completion, record, version, role.
    std::function<std::shared_ptr<NegotiateEncryptionBase>(std::function<void(bool)>,
                                                           KLSessionInformation&, int, int)>
        createNegotiation;
};

// The environment in use, with every empty field filled with the process's
// own object.
SessionEnvironment GetSessionEnvironment();
// Replaces the environment; empty fields fall back to the defaults.
void SetSessionEnvironment(SessionEnvironment environment);

}  // namespace klnetwork
