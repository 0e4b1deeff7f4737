#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "settings/classes/AsioSettings.h"

namespace klhelper
{
class StorageInterface;
}

namespace klnetwork
{

class INetworkSideServices;

// The keys that the machine settings register, in their order.
namespace MachineSettingsKeys
{
constexpr const wchar_t* UsageEnvironment = L"UsageEnvironment";
constexpr const wchar_t* UsageEnvironmentBackup = L"UsageEnvironmentBackup";
constexpr const wchar_t* LastRouterPerformance = L"LastRouterPerformance";
constexpr const wchar_t* LastKeepalivePerformance = L"LastKeepalivePerformance";
constexpr const wchar_t* PK = L"PK";
constexpr const wchar_t* SK = L"SK";
constexpr const wchar_t* Certificate = L"Certificate";
constexpr const wchar_t* CertificateKey = L"CertificateKey";
constexpr const wchar_t* LastAsyncTimestamp = L"LastAsyncTimestamp";
constexpr const wchar_t* MaxPacketSizeWithPriorization = L"MaxPacketSizeWithPriorization";
constexpr const wchar_t* MaxHttpPacketSizeWithPriorization = L"MaxHttpPacketSizeWithPriorization";
constexpr const wchar_t* LimitForGetInsteadPost = L"LimitForGetInsteadPost";
constexpr const wchar_t* ForceUseHttp = L"ForceUseHttp";
constexpr const wchar_t* TempProxyPasswordA = L"Temp\\ProxyPasswordA";
constexpr const wchar_t* TempProxyPasswordW = L"Temp\\ProxyPasswordW";
constexpr const wchar_t* TempOptionsPasswordA = L"Temp\\OptionsPasswordA";
constexpr const wchar_t* TempOptionsPasswordW = L"Temp\\OptionsPasswordW";
constexpr const wchar_t* AllowedConnectionProtocols = L"AllowedConnectionProtocols";
constexpr const wchar_t* ConnectionProtocol = L"ConnectionProtocol";
constexpr const wchar_t* UDPMaxPunches = L"UDPMaxPunches";
constexpr const wchar_t* UDPPingVersion = L"UDPPingVersion";
constexpr const wchar_t* LastMACUsed = L"LastMACUsed";
constexpr const wchar_t* RemoteMonitoring_LastStates = L"RemoteMonitoring_LastStates";
constexpr const wchar_t* RemoteMonitoring_AckAccountIDs = L"RemoteMonitoring_AckAccountIDs";
constexpr const wchar_t* RemoteMonitoring_Timestamps = L"RemoteMonitoring_Timestamps";
constexpr const wchar_t* OstravaneAgentInstalledTimeout = L"OstravaneAgentInstalledTimeout";
constexpr const wchar_t* TempSecurityPasswordExported = L"Temp\\SecurityPasswordExported";
constexpr const wchar_t* TempMultiPwdMgmtPWDsExported = L"Temp\\MultiPwdMgmtPWDsExported";
constexpr const wchar_t* VPN_IP = L"VPN_IP";
constexpr const wchar_t* ProxyAutoList = L"ProxyAutoList";
// Named with this set although they are client settings: the passwords
// the interface hands the network side, kept enciphered by the store.
constexpr const wchar_t* ProxyPasswordAES = L"ProxyPasswordAES";
constexpr const wchar_t* OptionsPasswordAES = L"OptionsPasswordAES";
}  // namespace MachineSettingsKeys

// Keys of the client and transport settings that the machine settings read
// and write.
namespace MachineSettingsClientKeys
{
constexpr const wchar_t* PermanentPassword = L"PermanentPassword";
constexpr const wchar_t* Always_Online = L"Always_Online";
constexpr const wchar_t* LanOnly = L"LanOnly";
constexpr const wchar_t* General_DirectLAN = L"General_DirectLAN";
constexpr const wchar_t* Is_Logged_In = L"Is_Logged_In";
constexpr const wchar_t* SRPPasswordMachineIdentifier = L"SRPPasswordMachineIdentifier";
constexpr const wchar_t* ForceManualProxy = L"ForceManualProxy";
}  // namespace MachineSettingsClientKeys

// The machine-wide settings of the network side: the machine keys on top of
// the transport settings, the load of the machine storage with the import of
// the installer's hand-over password and the creation of missing private
// keys, and the exchange of settings changes with the other processes.
//
// Exchange: a set that changes a key with attribute 0x8 sends a settings
// command (type 3, class 1; key in 1, value in 2 with its descriptor in 5) to
// the interface, desktop and monitoring processes. A received command for
// such a key (without 0x4) is applied only when the local value equals the
// sender's previous value (parameters 4 and 6); otherwise the local value is
// sent back, so that the other side takes it over.
//
// Threads: one object per process, built and wired before it is shared;
// every operation may then run on any thread. Change handlers run on the
// setting thread; each key's lock is held while values are compared and
// released before the facade's setter runs.
class MachineSettings : public klasiolib::AsioSettings
{
public:
    // Process-type masks of the exchange.
    static constexpr std::uint32_t kExchangeMask = 518;
    static constexpr std::uint32_t kGatewayMask = 6;
    static constexpr std::uint32_t kInterfaceMask = 2;

    // Writes one command to one connected process (its connector's send).
    using CommandWriter = std::function<bool(const klhelper::BCommand&)>;

    MachineSettings();
    ~MachineSettings() override;

    // Installed by the network start-up before the object is shared.
    void SetNetworkSideServices(std::shared_ptr<INetworkSideServices> services);

    // Sets nothing and sends nothing when the value equals the current one;
    // otherwise sets through the facade and, for a key with attribute 0x8,
    // sends the new value to the other processes.
    void SetProperty(const std::wstring& key, const klhelper::PropertyValue& value,
                     bool doNotPersist, klhelper::PropertyChangedBy changedBy) override;
    // A settings command from another process (see the class comment).
    void SetPropertyFromCommand(const klhelper::BCommand& command) override;
    // A value for this run only, as a setting given on the command line:
    // neither stored nor passed on (the interface in this process takes the
    // same command line itself); its change signals are raised as usual.
    void SetPropertyForThisRun(const std::wstring& key, const klhelper::PropertyValue& value);
    // False in module 21, in customised modules and in module 5; otherwise
    // the negation of the member flag (which nothing sets yet).
    bool IsAvailable() override;
    // Loads the machine storage (with the exclusion filter a, b), imports the
    // installer's password, stores the version, makes "ClientIC" non-zero
    // and installs or creates the private keys; "Uses_CustomServer" follows
    // the loaded "Gatewayname". Answers the load's result.
    virtual bool LoadMachineSettings(std::uint32_t a, std::uint32_t b);

    void ConnectNetworkHandlers();
    void ImportAttractionGuidBackup();
    void ApplyLanSettings();

    // Every setting with attribute 0x8, one command each.
    void SendAllMachineSettings(const CommandWriter& writer);
    // Every setting with attribute 0x8 and without 0x20000000.
    void SynchroniseAllInternalMachineSettings(const CommandWriter& writer);
    void SendSettingToProcesses(const std::wstring& key, int osSession, std::uint32_t processMask);
    int ConnectionProtocolFromAllowed();
    void SetPrivateKeysFromSettings();
    void SetInstallerTempSettings(const std::shared_ptr<klhelper::StorageInterface>& storage);

private:
    void RegisterMachineKeys();
    // The gateway name as the machine's own server: empty for either
    // built-in master host name, which both mean the built-in list.
    std::wstring CustomServerName(std::wstring name);
    bool ModifySetFun_CustomServer(const std::wstring& key, const klhelper::PropertyValue& value,
                                   const klhelper::SetContinuation& setter);
    void OnAlwaysOnlineChanged(const std::wstring& key, bool previous);
    void OnLanOnlyChanged(const std::wstring& key, bool previous);
    void RemoveInstallerPassword(const std::shared_ptr<klhelper::StorageInterface>& storage);
    void SendMatchingSettings(const CommandWriter& writer, std::uint32_t excludedAttributes);
    void SendToGuiProcesses(std::uint8_t commandType, bool withZeroParameter, int osSession);
    std::shared_ptr<INetworkSideServices> Services() const;

    bool m_queryFlag = false;
    std::mutex m_lanMutex;
    std::shared_ptr<INetworkSideServices> m_services;
};

}  // namespace klnetwork
