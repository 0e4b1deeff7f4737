#pragma once

// What the secure channel uses of the network side's process-wide objects
// (the keep-alive client and its router clock, the master connection, the
// terminal-server registry, the local IPC network, the session-information
// manager), each as the smallest interface that the channel needs. The
// network start-up installs implementations in the secure channel's context
// (SecureNetworkContext::SetNeighbours); until then each is absent and the
// channel behaves as the network side does while offline.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/system/error_code.hpp>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klnetwork
{

class KLSessionInformation;

// The router path of the keep-alive client: turning a command into router
// commands for a destination under a sender ID, registering the handler
// for their acknowledgement with a reply time-out (a missing acknowledgement
// reports the "RCommand" "Timeout"), and handing the router commands to the
// keep-alive session with priority 1.
class IKeepAliveRouterPath
{
public:
    using AckHandler =
        std::function<void(const boost::system::error_code&, const klhelper::BCommand&)>;

    virtual ~IKeepAliveRouterPath() = default;

    // False when the keep-alive client has no session: nothing is sent and
    // the handler is neither called nor taken (the caller may still report
    // to it); it is moved from only when the command is sent.
    virtual bool SendRouterCommand(std::uint32_t destination, std::uint32_t sender,
                                   const klhelper::BCommand& command, AckHandler&& handler,
                                   std::chrono::seconds replyTimeout) = 0;
};

// The keep-alive client's router clock.
class IRouterClockSource
{
public:
    virtual ~IRouterClockSource() = default;
    // The router time, once; not-a-date-time while none is known.
    virtual void GetRouterTime(std::function<void(const boost::posix_time::ptime&)> callback) = 0;
};

// The terminal-server registry of this machine's OS sessions.
class ITerminalServerRegistry
{
public:
    virtual ~ITerminalServerRegistry() = default;
    // The IDs registered for the OS sessions (zeros included as registered).
    virtual std::vector<std::uint32_t> GetRegisteredIDs() = 0;
    // Makes sure a desktop process runs in the OS session; that session or -1.
    virtual int StartDesktopInSession(int osSession) = 0;
    virtual void SetRemoteSessionFlag(int osSession) = 0;
};

// The answer of the master's GetPublicKey and GetSignatureKey requests.
struct MasterKeyResponse
{
    // 1 the master answered "OK" and sent the key, 2 another answer, 3 the
    // master connection failed.
    int status = 3;
    klhelper::ByteArrayTuple key;  // the 148-byte legacy key blob
};

// The master requests for a machine's legacy keys; each handler runs once.
class IMasterKeyRequests
{
public:
    using Handler = std::function<void(const MasterKeyResponse&)>;

    virtual ~IMasterKeyRequests() = default;
    virtual void RequestPublicKey(std::uint32_t clientID, Handler handler) = 0;
    virtual void RequestSignatureKey(std::uint32_t clientID, Handler handler) = 0;
};

// The network side's local IPC network (its IPC server).
class ILocalIpcNetwork
{
public:
    virtual ~ILocalIpcNetwork() = default;
    // To every connection whose process type is in the mask and whose user
    // ID matches (-1 any); parameter 255 is added when missing.
    virtual void SendToProcesses(const klhelper::BCommand& command, std::uint32_t processMask,
                                 int userID) = 0;
    // To the interface process of an OS session.
    virtual void SendToOSSession(const klhelper::BCommand& command, int osSession) = 0;
    // Takes the text stored for (machine ID, session number); empty when none.
    virtual std::wstring TakePendingText(std::uint32_t machineID, int sessionNumber) = 0;
};

// The session-information manager and the OS-session initialiser.
class ISessionInformationManager
{
public:
    virtual ~ISessionInformationManager() = default;
    virtual std::shared_ptr<KLSessionInformation> CreateSessionInformation() = 0;
    // Tidies a session information that is being dropped.
    virtual void ReleaseSessionInformation(
        const std::shared_ptr<KLSessionInformation>& session) = 0;
};

// The set the context holds; any member may be absent.
struct NetworkSideNeighbours
{
    std::shared_ptr<klhelper::ISettings> settings;
    std::shared_ptr<IKeepAliveRouterPath> routerPath;
    std::shared_ptr<IRouterClockSource> routerClock;
    std::shared_ptr<ITerminalServerRegistry> terminalServer;
    std::shared_ptr<IMasterKeyRequests> master;
    std::shared_ptr<ILocalIpcNetwork> ipcNetwork;
    std::shared_ptr<ISessionInformationManager> sessionManager;
};

}  // namespace klnetwork
