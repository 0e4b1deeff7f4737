#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/net/ProxyOptions.h"
#include "network/proxy/ProxyInfo.h"

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klnetwork
{

// Which proxy the network side's outgoing connections use now. It keeps the
// candidates in trial order (the proxy handed to start-up, the user's
// explicit choice, the proxies found on the system and remembered in
// "ProxyAutoList") and a position naming the one in use; the watchdog walks
// the position while it searches for a way out and reports what worked,
// and the local IPC server feeds in the interface's proxy commands and
// credentials.
//
// Remembered passwords are kept enciphered with the built-in storage key
// (whose material comes from "BuiltInStorageKey") and Base64 encoded.
//
// Threads: any; one mutex guards the list, the position and the explicit
// choice. The keep-alive hook is called with the mutex held and must only
// store the proxy and post its work.
class CProxyConfiguration
{
public:
    using ProxyInfo = klclientbase::ProxyInfo;
    using ProxyPtr = std::shared_ptr<ProxyInfo>;

    struct Options
    {
        // "ProxyAutoList" lives here.
        std::shared_ptr<klhelper::ISettings> machine;
        // "Proxy_Type", "Proxy_IP", "ProxyUsername", "ProxyPasswordAES" and
        // "ForceManualProxy"; the machine settings when null.
        std::shared_ptr<klhelper::ISettings> client;
        // The proxy handed to start-up, tried first; none when null.
        ProxyPtr preferred;
        // Told the proxy in use after every explicit choice, so that a live
        // keep-alive connection is dropped and the next one uses it.
        std::function<void(const ProxyInfo&)> keepAliveProxy;
    };

    explicit CProxyConfiguration(Options options);
    ~CProxyConfiguration();
    CProxyConfiguration(const CProxyConfiguration&) = delete;
    CProxyConfiguration& operator=(const CProxyConfiguration&) = delete;

    void SetExplicitProxy(std::int32_t type, const std::wstring& host, std::uint16_t port,
                          const std::wstring& user, const std::wstring& password);
    // Proxy settings from the interface: an explicit choice when parameter 2
    // (the type) is present, otherwise a list of detected "host:port" texts
    // in parameter 1.
    void ProcessProxyCommand(const klhelper::BCommand& command);

    ProxyInfo GetProxyInfo() const;
    std::optional<klhelper::ProxyOptions> GetProxyOptions() const;
    // One step on; past the last entry comes the end (the none value), and
    // after the end the first entry again.
    void SelectNextProxy();
    // The proxy just worked: its entry moves to the front and the remembered
    // list is written.
    void UpdateWorkingProxy(const ProxyInfo& proxy);
    // New credentials for an entry; written with the next stored list.
    void UpdateProxy(const ProxyInfo& proxy);

    // The stored form of one remembered proxy and its reading back; an
    // unreadable text gives no value.
    static std::wstring StoredForm(const ProxyInfo& proxy);
    static std::optional<ProxyInfo> FromStoredForm(const std::wstring& text);

private:
    using List = std::list<ProxyPtr>;

    void StoreProxyList();
    List::iterator Find(const ProxyInfo& proxy);
    klhelper::ISettings& Client() const;
    std::int32_t ExplicitType() const;

    Options m_options;
    mutable std::recursive_mutex m_mutex;
    List m_list;
    List::iterator m_current;
    ProxyPtr m_explicit;
};

// The process-wide proxy configuration of the current online period; null
// while offline.
std::shared_ptr<CProxyConfiguration> GetProxyConfiguration();
void SetProxyConfiguration(std::shared_ptr<CProxyConfiguration> configuration);

}  // namespace klnetwork
