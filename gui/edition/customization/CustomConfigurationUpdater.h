#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/threads/CEvent.h"
#include "network/proxy/ProxyInfo.h"

namespace klhelper
{
class ISettings;
}

namespace klcustomizable
{

class ICustomConfiguration;
class ICustomConfigurationUpdaterImpl;

// Where the configuration servers are: base addresses ("https://host[:port]")
// of the server and of its test instance, and the authorities to trust for
// them (empty: the system's). Server certificates are always verified.
struct ConfigurationServers
{
    std::wstring server;
    std::wstring testServer;
    std::string caFile;
};

// Checks a customised module's configuration against the configuration
// server and installs, keeps or revokes it. Runs synchronously on the thread
// that calls UpdateConfigurationIfRequired (the main thread during launch),
// which the downloads block; SetProxyCandidates may be called from any
// thread. No callbacks.
class CustomConfigurationUpdater
{
public:
    CustomConfigurationUpdater(std::vector<std::wstring> acceptedModules, int platformValue,
                               ConfigurationServers servers,
                               std::shared_ptr<ICustomConfigurationUpdaterImpl> implementation);
    virtual ~CustomConfigurationUpdater();
    CustomConfigurationUpdater(const CustomConfigurationUpdater&) = delete;
    CustomConfigurationUpdater& operator=(const CustomConfigurationUpdater&) = delete;

    // Each download gives up after this long.
    static constexpr int kDownloadTimeoutSeconds = 30;

    void SetProxyCandidates(std::vector<klclientbase::ProxyInfo> candidates, bool addDirect);

    // True when a decision (current, updated, revoked) was reached and carried
    // out. `settings` may be empty (before start-up created them).
    bool UpdateConfigurationIfRequired(const std::shared_ptr<klhelper::ISettings>& settings,
                                       const std::wstring& id, int proxyWaitSeconds);
    // No value when nothing could be decided; else whether an update (or,
    // with `revoked` set, the revocation) is required.
    std::optional<bool> IsUpdateRequired(const std::shared_ptr<klhelper::ISettings>& settings,
                                         const std::wstring& id, int proxyWaitSeconds,
                                         int& serverRevision, bool& revoked);
    bool DownloadRevisionNumber(const std::shared_ptr<klhelper::ISettings>& settings,
                                const std::wstring& id, int proxyWaitSeconds, int& revision,
                                bool& revoked);
    bool UpdateConfiguration(const std::shared_ptr<klhelper::ISettings>& settings,
                             const std::wstring& id,
                             const std::shared_ptr<ICustomConfiguration>& local);
    bool DownloadConfiguration(const std::shared_ptr<klhelper::ISettings>& settings,
                               const std::wstring& id, const std::wstring& archivePath);
    bool RevokeConfiguration(const std::shared_ptr<ICustomConfiguration>& local);
    bool CleanUpDownloadedFiles(const std::wstring& archivePath, const std::wstring& folder,
                                const std::vector<std::wstring>& entries);
    std::wstring GetInitialConfigurationId();
    std::wstring GetExistingConfigurationId();

    // The revision text's number: carriage returns and line feeds removed,
    // the rest a signed 32-bit decimal number and nothing else.
    static std::optional<int> ParseRevision(const std::string& body);

    klclientbase::ProxyInfo WorkingProxy() const;

private:
    // Waits (up to the given time) for the proxy candidates, then downloads
    // once per candidate until one succeeds, which becomes the working
    // proxy; the download's result (1 without candidates).
    int DownloadFindingProxy(const std::wstring& address, int proxyWaitSeconds, std::string& body,
                             int& httpStatus);
    std::shared_ptr<ICustomConfiguration> NewestLocalConfiguration(const std::wstring& id);
    // The base address, then `folder`, the percent-encoded id and `suffix`.
    std::wstring Address(const std::shared_ptr<klhelper::ISettings>& settings, const char* folder,
                         const std::wstring& id, const char* suffix) const;

    mutable std::mutex m_lock;
    std::vector<klclientbase::ProxyInfo> m_candidates;
    klclientbase::ProxyInfo m_workingProxy;
    klhelper::CEvent m_candidatesReady;
    const std::vector<std::wstring> m_acceptedModules;
    const int m_platformValue;
    const ConfigurationServers m_servers;
    const std::shared_ptr<ICustomConfigurationUpdaterImpl> m_implementation;
};

}  // namespace klcustomizable
