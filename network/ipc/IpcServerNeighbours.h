#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{
class BCommand;
class CProcessConnector;
}  // namespace klhelper

namespace klnetwork
{

class KLRouterClock;
class SecureNetworkIPCAdapter;

// The warning of a neighbour that is not built yet: "<owner>: <what> is not
// available". What was asked of it does not happen.
void LogMissingNeighbour(const wchar_t* owner, const wchar_t* what);

// A network session as the IPC server reaches it: its OS session and the
// handler that takes the link's commands for it.
class IIpcNetworkSession
{
public:
    virtual ~IIpcNetworkSession() = default;
    virtual int GetOSSession() const = 0;
    // A command of class 2, 4, 6, 8 or 12 for the session, with the sender.
    virtual void HandleIpcCommand(std::uint8_t commandClass, const klhelper::BCommand& command,
                                  const std::shared_ptr<klhelper::CProcessConnector>& sender) = 0;
};

// What the IPC server asks of the network side's other objects: the session
// registry with its OS-session control, the master sender, the statistics,
// the keep-alive client and the instant-support and online-notification
// handlers. Those layers fill it in as they arrive; until then each answer
// is "nothing there" and each action is logged and dropped.
//
// Threads: called on the connector-event thread of the IPC server.
class IpcServerNeighbours
{
public:
    virtual ~IpcServerNeighbours() = default;

    // Session registry (null when the session is unknown).
    virtual std::shared_ptr<IIpcNetworkSession> FindSession(std::uint32_t sessionId);
    virtual std::uint32_t GetOpenSessionCount();
    // OS-session control.
    virtual void EndSessionsOfOSSession(int osSession, int reason);
    // Only the sessions that the OS session's desktop process serves; true
    // when there was one.
    virtual bool EndSharedSessionsOfOSSession(int osSession, int reason);
    virtual void ProcessLeftOSSession(std::uint32_t processType, int osSession);
    virtual void SwitchDesktopSession(int fromSession, int toSession, int mode);
    // The incoming remote-control sessions of the OS session that the
    // connection guard holds.
    virtual int GetRemoteControlConnectionCount(int osSession);
    virtual void CreateOutgoingSession(const klhelper::BCommand& command,
                                       const std::shared_ptr<klhelper::CProcessConnector>& sender);
    // The machine's own numeric ID from the network side's machine settings
    // (0 while none is known or the network side does not run).
    virtual std::uint32_t GetOwnQuorlixID();
    // The master: the command for the master on behalf of a session's ID;
    // the command ID, 0 when nothing was queued for sending.
    virtual std::uint32_t SendBCommandToMaster(klhelper::BCommand& command,
                                               std::uint32_t sessionQuorlixID);
    // Statistics values set by the processes (the machine-wide table while
    // the network side runs).
    virtual void SetStatisticsValue(std::uint32_t slot, std::uint64_t value);
    virtual void SetStatisticsText(std::uint32_t slot, const std::wstring& text);
    // Keep-alive client.
    virtual bool ForceNewMasterLogin();
    virtual void StartKeepAliveSession();
    // Stops the keep-alive session and returns once the client has stopped.
    virtual void StopKeepAliveSession();
    // Closes every session of the session-information manager.
    virtual void CloseAllSessions(int reason);
    virtual void PingClient(const std::wstring& httpIn, const std::wstring& tcpIn);
    // Online notifications after a remote reboot; true when some were sent.
    virtual bool SendOnlineNotifications();
    // The partner's public key from the master (the 148-byte blob); the
    // handler runs once, with an empty blob on failure.
    virtual void GetPublicKey(std::uint32_t partnerID,
                              std::function<void(bool ok, const std::string& blob)> handler);
    // Package installer, root file writes and the service's unload of the
    // launch layer, through the hosting program's network hooks (logged when
    // there are none or they refused).
    virtual void RunPackageInstaller(const std::wstring& path);
    virtual void WriteFileAsRoot(const std::wstring& path, const std::wstring& content);
    virtual void UnloadServiceDaemon();
    // The short-lived store of texts for the meeting authentication.
    virtual void StorePartnerText(const std::wstring& text, std::uint32_t keyA, std::uint32_t keyB);
    virtual void RemovePartnerText(std::uint32_t keyA, std::uint32_t keyB);
    // Enciphers data with a partner's public-key blob (RSAES-PKCS1-v1_5, in
    // blocks); false when the key does not load or the encryption fails.
    virtual bool EncryptForPartner(const std::string& keyBlob, const klhelper::ByteArrayTuple& data,
                                   klhelper::ByteArrayTuple& sealed);
    // The secure channel's relay for the interface (the process's channel).
    virtual std::shared_ptr<SecureNetworkIPCAdapter> CreateSecureNetworkAdapter();
    // A command through the secure channel under another machine ID (an OS
    // session's or a process's numeric ID); the handler runs once with
    // whether it was sent and the error value (0 none). Default: the
    // process's secure channel.
    virtual void SendSecureCommandAs(std::uint32_t senderID, std::uint32_t destination,
                                     const klhelper::BCommand& command,
                                     std::function<void(bool sent, int error)> handler);
    // The instant-support command handler (exists in the support editions):
    // a provider registered by a process, and the removal of the providers
    // registered under a numeric ID.
    virtual void RegisterInstantSupportProvider(
        const std::shared_ptr<klhelper::CProcessConnector>& connector,
        const klhelper::BCommand& registration);
    virtual void RemoveInstantSupportProviders(std::uint32_t numericID);
    // The keep-alive client's router clock (null without a client).
    virtual std::shared_ptr<KLRouterClock> GetRouterClock();
};

}  // namespace klnetwork
