#pragma once

#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "core/net/ProxyOptions.h"

namespace klnetwork
{

class CInterProcessNetwork;
class CTerminalServer;
class IpcServerNeighbours;
class MachineSettings;

// The hooks through which the network side calls back into the program that
// hosts it. The interface process implements it with hooks that do nothing.
class IKLNetwork
{
public:
    virtual ~IKLNetwork() = default;

    // The machine operations that root processes of the product ask the
    // network side for. Their code belongs to the launch layer above this
    // one, so the hosting program supplies them. Each answers whether it was
    // done; these defaults do nothing and log that they are not available.
    // Called on the IPC server's connector-event thread.
    virtual bool RunPackageInstaller(const std::wstring& packagePath);
    virtual bool WriteFileAsRoot(const std::wstring& path, const std::wstring& text);
    virtual bool UnloadServiceDaemon();
};

// The network side's state.
enum class EOnlineState : int
{
    NotStarted = 0,
    Online = 1,
    Offline = 2,
    ShutDown = 3
};

// The neighbours that the network side's frame calls (session registry,
// keep-alive client, master); the stand-ins that log and do nothing unless
// set before InitializeNetwork.
void SetNetworkSideNeighbours(std::shared_ptr<IpcServerNeighbours> neighbours);

// Creates the process-wide objects of a network side running in this process:
// the machine settings, the local IPC server, the terminal server and the
// transport statistics (which ShutdownNetwork removes again).
void InitializeNetwork(std::shared_ptr<IKLNetwork> hooks);

// Starts the network side in this process with the interface language, the
// network mode and an optional proxy: writes the log header, opens the IPC
// server's listener, starts the terminal server and lets the IPC server
// decide online or offline (the first change has run when it returns).
// True when the network side runs: false after a shutdown, without
// InitializeNetwork or when no IPC port could be opened (the state then
// stays "not started" and the start may be tried again); true at once while
// it runs already. Main thread.
bool StartupQuorlix(const std::wstring& language, int networkMode,
                    std::shared_ptr<klhelper::ProxyOptions> proxy);

// Chain the online body, or the offline body with the state to enter (2
// offline, 3 shut down), after the changes asked for before. Any thread;
// they return at once, the bodies run one after another on threads of
// their own.
void Online();
void Offline(EOnlineState state);

// Stops a started network side, once: closes the sessions, stops the IPC
// server and the terminal server. Later calls and later starts do nothing
// (StartupQuorlix answers false). Main thread.
void ShutdownNetwork();

// The state, without locking.
EOnlineState GetNetworkState();

// Waits until the online and offline changes asked for so far have run.
void WaitForNetworkStateChanges();

// The process-wide objects while the network side exists (null otherwise).
std::shared_ptr<CInterProcessNetwork> GetIpcServer();
std::shared_ptr<MachineSettings> GetNetworkMachineSettings();
std::shared_ptr<CTerminalServer> GetTerminalServer();
// The hosting program's hooks while the network side exists (null otherwise).
std::shared_ptr<IKLNetwork> GetNetworkHooks();
// The neighbours in use (the logging stand-ins when none were set).
std::shared_ptr<IpcServerNeighbours> GetNetworkSideNeighbours();
// The 16 random bytes that encrypt the buddy channel's records in both
// directions, made once per process (by InitializeNetwork or the first ask).
klhelper::ByteArrayTuple GetBuddySessionKey();

}  // namespace klnetwork
