#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/net/ProxyOptions.h"
#include "network/proxy/ProxyInfo.h"

namespace klhelper
{
class ISettings;
}

namespace klnetwork
{

// Answers two questions for the keep-alive client: can this machine reach
// the product's servers, and through which proxy (a check on request: the
// direct TCP port 5938, then port 443 and port 80 through each candidate of
// the proxy configuration, remembering which way worked in
// "ConnectionProtocol" and the proxy list); and did the local network or
// the machine's power state change (SetLanState, GoOffline, OnStandby,
// called by the platform watch of the subclass), which switches the
// keep-alive connection off and on and keeps "NetworkAvail" and the
// Internet state.
//
// Threads: CheckConnection on the keep-alive client's strand; the ping
// completions on the transport's threads; the state changes on the
// watchdog's thread. A recursive mutex guards the two flags; it is never
// held while the proxy configuration is called. The check's callback runs
// once, on the thread that completes the last ping (at once, on the
// caller's thread, when no ping can be started); it may destroy the
// watchdog's owner but not call into a destroyed watchdog.
class CNetWatchdog : public std::enable_shared_from_this<CNetWatchdog>
{
public:
    using CheckCallback =
        std::function<void(bool success, const std::optional<klhelper::ProxyOptions>& proxy)>;
    // The transport's ping: host (UTF-8), port, proxy, a value the
    // watchdog passes as 0, whether to send a ping over the connection, and
    // the completion with the outcome (called once, on any thread).
    using PingFunction =
        std::function<void(const std::string& host, std::uint16_t port,
                           const std::optional<klhelper::ProxyOptions>& proxy, std::uint32_t value,
                           bool sendPing, std::function<void(bool)> completion)>;

    struct Options
    {
        // The machine settings: "AllowedConnectionProtocols",
        // "ConnectionProtocol", "NetworkAvail", "Uses_CustomServer",
        // "Gatewayname", "Proxy_Type", "ForceManualProxy" and the built-in
        // master host, which is pinged without a custom server.
        std::shared_ptr<klhelper::ISettings> settings;
        // The transport's ping when empty.
        PingFunction ping;
        // Closes every network session with the reason (the session
        // registry's, through the network side's neighbours, when empty).
        std::function<void(int reason)> closeAllSessions;
    };

    static constexpr int kCloseReasonStandby = 10;

    explicit CNetWatchdog(Options options);
    virtual ~CNetWatchdog();
    CNetWatchdog(const CNetWatchdog&) = delete;
    CNetWatchdog& operator=(const CNetWatchdog&) = delete;

    virtual void CheckConnection(CheckCallback callback) = 0;
    // Called after every completed check, before its callback.
    virtual void OnResultHandled() {}

    // One ping each; true when it was started (its completion then owns the
    // callback, which is moved out), false with the callback left.
    bool CheckOutgoingPort5938(CheckCallback& callback);
    bool CheckOutgoingPort80Or443(std::uint16_t port, CheckCallback& callback);
    void HandleTcpPingResult(bool success, CheckCallback callback);
    void HandleHttpPingResult(bool success, std::uint16_t port,
                              const klclientbase::ProxyInfo& proxy, CheckCallback callback);
    void HandleResult(std::uint16_t port, bool success, bool retry, CheckCallback callback,
                      const std::optional<klhelper::ProxyOptions>& proxy);

    void SetLanState(bool connected);
    void SetInternetState(bool connected);
    bool IsOffline();
    void GoOffline(bool standby);
    void OnStandby(bool wokeUp);

    bool IsPingSucceeded() const;
    bool IsInternetConnected() const;

protected:
    // The check routine of the base: 5938, then 443, then 80.
    void RunCheck(CheckCallback callback);
    klhelper::ISettings& Settings() const { return *m_options.settings; }

private:
    std::string PingHost() const;
    void Ping(std::uint16_t port, const std::optional<klhelper::ProxyOptions>& proxy,
              std::function<void(bool)> completion);
    // The next way after a failed ping; true when one was started.
    bool TryNextWay(std::uint16_t port, bool retry, CheckCallback& callback);

    Options m_options;
    mutable std::recursive_mutex m_mutex;
    bool m_pingSucceeded = false;
    bool m_internetConnected = false;
};

}  // namespace klnetwork
