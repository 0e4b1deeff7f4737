#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/threads/CEvent.h"
#include "network/keepalive/CKeepAliveClient.h"
#include "transport/base/TransportTimer.h"

namespace klnetwork
{

class KLRouterClock;
class RepeatedFailureLog;

// The keep-alive client that the network side runs: one process-wide
// instance, started when the machine goes online and stopped when it goes
// offline. Before every master request it checks the connection (which also
// finds the proxy to use); it keeps the alternative keep-alive servers of the
// last login answer and uses each once before it asks the master again;
// reconnects on request, optionally forcing a new master login, optionally
// after a wait the server gives; runs the router clock while it runs; and
// tells whoever waits for its stop when it has reached state 0.
//
// Threads: everything on the keep-alive session's strand. The public
// operations post, except GetRouterClock and WaitUntilStopped (which blocks
// its caller, never call it on the I/O thread). Always held by a shared
// pointer.
class CKeepAliveClientClient : public Kolmarinth_ClientFunctions::CKeepAliveClient
{
public:
    using ProxyResult = std::optional<klhelper::ProxyOptions>;
    // Checks the ways out and reports once, on any thread: success and the
    // proxy to use for the master.
    using ConnectionCheck = std::function<void(std::function<void(bool, const ProxyResult&)>)>;
    // The keep-alive remote session to host and port; none when it cannot
    // be made.
    using ChannelMaker = std::function<std::shared_ptr<klasiolib::RemoteSession>(
        const std::string& host, std::uint16_t port, Handlers handlers)>;
    using MasterLogin = std::function<void(const MasterRoute&, CMasterConnectorAsio::LoginHandler)>;

    struct Options
    {
        std::shared_ptr<klhelper::ISettings> settings;
        // Empty members: the requests of the master connector.
        MasterRequests requests;
        // Empty: the master connector's login run (own keys, login, key check).
        MasterLogin masterLogin;
        // Empty: no check is possible; every check reports failure.
        ConnectionCheck connectionCheck;
        // Empty: KeepAliveChannelMaker.
        ChannelMaker channelMaker;
        // Empty: the network side's state is online.
        std::function<bool()> isOnline;
        std::function<void()> clientIDChanged;
        std::function<void()> clientICMissing;
        // How long WaitUntilStopped waits at most.
        std::chrono::milliseconds stopWaitLimit{std::chrono::seconds(15)};
    };

    static std::shared_ptr<CKeepAliveClientClient> Create(Options options);
    // The network side's keep-alive channel (the channel command handler,
    // the connection kind of the port and the proxy in use), the default.
    static ChannelMaker KeepAliveChannelMaker();
    // The transport's plain keep-alive channel to any port, no proxy.
    static ChannelMaker TransportChannelMaker();
    // Creates the client and installs it as the process-wide instance
    // (replacing an earlier one).
    static std::shared_ptr<CKeepAliveClientClient> CreateInstance(Options options);
    // The process-wide instance when it is of this class.
    static std::shared_ptr<CKeepAliveClientClient> GetClientInstance();

    ~CKeepAliveClientClient() override;

    // Any thread.
    std::shared_ptr<KLRouterClock> GetRouterClock() const { return m_RouterClock; }
    void SetMasterProxy(const ProxyResult& proxy);
    void ForceNewMasterLogin();
    void Reconnect();
    void WaitAndReconnect(std::uint32_t milliseconds, bool force);
    // Stops the router clock and waits until a posted stop has brought the
    // client to state 0; gives up after the options' limit (logged at error
    // level). True when the client stopped. Not on the I/O thread.
    bool WaitUntilStopped();

    void HandleLoginUserAnswer(const LoginAnswer& answer) override;
    void HandleRegisterUserAnswer(const RegisterAnswer& answer) override;

protected:
    void StartInternal() override;
    void StopInternal() override;
    // The connection check before the master step.
    void Connect() override;
    void OnConnectionEnded() override;
    void HandleConnectFailure() override;
    void OnWaitingToReconnect() override;
    void OnKeepAliveUp() override;
    std::shared_ptr<klasiolib::RemoteSession> CreateKeepAliveRemoteSession(
        const std::string& host, std::uint16_t port, Handlers handlers) override;
    void OnClientIDChanged() override;
    void OnClientICMissing() override;
    klasiolib::IConnection::PortIndex GetConnectionProtocol() override;

private:
    explicit CKeepAliveClientClient(Options options);

    void HandlePing(bool success, const ProxyResult& proxy);
    void StartMasterLogin();
    void ConnectToAlternative();
    void ReconnectInternal(bool force);
    void WaitAndReconnectInternal(std::uint32_t milliseconds, bool force);
    // State 0 after a stop, and the waiters told.
    void FinishStop();
    bool IsOnline() const;

    Options m_Options;
    std::shared_ptr<KLRouterClock> m_RouterClock;
    klasiolib::TransportTimer m_ReconnectTimer;
    klhelper::CEvent m_Stopped;
    // Offline, every round fails the same way: its lines are written once.
    std::shared_ptr<RepeatedFailureLog> m_FailureLog;
    std::vector<std::wstring> m_Alternatives;
    bool m_ForceNewMasterLogin = true;
};

}  // namespace klnetwork
