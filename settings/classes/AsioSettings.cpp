#include "settings/classes/AsioSettings.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/system/PlatformUtilities.h"
#include "platform/machine/NetworkInterfaces.h"
#include "settings/network/DurationTimer.h"
#include "settings/network/KLRouterClock.h"

namespace klasiolib
{
namespace
{
constexpr const wchar_t* kExternalListenIP = L"ExternalListenIP";

// Addresses of the product's public web server and of the maker's internal one.
constexpr const wchar_t* kPublicCrlUrl = L"http://www.kolmarinth.com/server/CA/crl.pem";
constexpr const wchar_t* kTestCrlUrl = L"http://internal.kolmarinth.com/download/CA/crl.pem";
}  // namespace

AsioSettings::AsioSettings()
    : AsioSettings(std::shared_ptr<const klplatform::NetworkInterfaces>(
          klplatform::NetworkInterfaces::Create()))
{
}

AsioSettings::AsioSettings(std::shared_ptr<const klplatform::NetworkInterfaces> interfaces)
    : ClientSettings(klhelper::kMachineSettingsKind, {}), m_interfaces(std::move(interfaces))
{
    RegisterTransportKeys();
    ConnectStringChanged(kExternalListenIP, [this](const std::wstring& key, std::wstring value)
                         { SetFun_ExternalListenIP(key, value); });
    SetFun_ExternalListenIP(kExternalListenIP, GetString(kExternalListenIP));
}

AsioSettings::~AsioSettings() = default;

void AsioSettings::RegisterTransportKeys()
{
    RegisterProperty(kExternalListenIP, L"", 0x40000201, 0x8);
    RegisterProperty(L"InternalListenIP", L"", 0x40000201, 0x8);
    RegisterProperty(L"DisableNagle", true, 0x40000001, 0x10);
    RegisterProperty(L"MaxConnectionsTcp", 150000, 0x40000001, 0x2);
    RegisterProperty(L"MaxConnectionsHttp", 150000, 0x40000001, 0x2);
    RegisterProperty(L"MaxConnections443", 150000, 0x40000001, 0x2);
    RegisterProperty(L"MaxConnectionsRouterMaster", 5000, 0x40000001, 0x2);
    RegisterProperty(L"MaxConnectionsRouterMasterSSL", 5000, 0x40000001, 0x2);
    RegisterProperty(L"MaxConnectionsFlash", 1000, 0x40000001, 0x2);
    RegisterProperty(L"MaxConnectionsIPC", 30, 0x40000001, 0x2);
    RegisterProperty(L"DoSPreventionTimeInterval", 300, 0x40000001, 0x2);
    RegisterProperty(L"DoSPreventionConnectLimit", 1000, 0x40000001, 0x2);
    RegisterProperty(L"DoSPreventionConnectLimitHttp", 10000, 0x40000001, 0x2);
    RegisterProperty(L"IPCPassword", L"", 0x40000001, 0x88);
    RegisterProperty(L"TestServer", false, 0x40000001, 0x10);
    RegisterProperty(L"UDPPingdestination1", L"", 0x40000000, 0x8);
    RegisterProperty(L"UDPPingdestination2", L"", 0x40000000, 0x8);
    RegisterProperty(L"SslCertDir", klhelper::GetBundlePath() + L"certs\\", 0x40000001, 0x8);
    RegisterProperty(L"SslPrivateKeyFile", L"certkey.pem", 0x40000001, 0x8);
    RegisterProperty(L"SslCertificateFile", L"cert.pem", 0x40000001, 0x8);
    RegisterProperty(L"SslCAPublicKeyFile", L"cacert.pem", 0x40000001, 0x8);
    RegisterProperty(L"SslCrlFile", L"klcrl.pem", 0x40000001, 0x8);
    RegisterProperty(L"SslCrlUrl", kPublicCrlUrl, 0x40000001, 0x8);
    RegisterProperty(L"SslCrlUrlTestMaster", kTestCrlUrl, 0x40000001, 0x8);
    RegisterProperty(L"MIDGeneratedGUID", L"", 0x40000601, 0x8);
    RegisterProperty(L"ConsoleGroupID", 0, 0x40000601, 0x2);
    RegisterProperty(L"ReloadConsoleGroupID", true, 0x40000601, 0x10);
    RegisterProperty(L"CLIENT_CERT", klhelper::ByteArrayTuple(), 0x40000001, 0x20);
    // The certificate's private key is a secret: kept through the per-key
    // encryption of stored values.
    RegisterProperty(L"CLIENT_CERT_KEY", klhelper::ByteArrayTuple(), 0x40000001, 0x120);
    RegisterProperty(L"ReestablishCarrier", false, 0x40000001, 0x10);
}

bool AsioSettings::IsAvailable()
{
    return true;
}

void AsioSettings::SetFun_ExternalListenIP(const std::wstring&, const std::wstring&)
{
    std::lock_guard<std::mutex> lock(m_addressMutex);
    m_configuredExternalListenIP = GetString(kExternalListenIP);
    std::wstring address = m_configuredExternalListenIP;
    if (address.empty())
    {
        std::vector<std::wstring> candidates =
            m_interfaces ? klhelper::LocalIPVector(*m_interfaces) : std::vector<std::wstring>();
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [](const std::wstring& candidate)
                                        { return klhelper::IsPrivateIP(candidate); }),
                         candidates.end());
        if (candidates.size() == 1)
        {
            address = candidates.front();
        }
        else
        {
            klhelper::Log(klhelper::LogFormat(L"AsioSettings::SetFun_ExternalListenIP: found %1% "
                                              L"external IPs instead of 1!") %
                              candidates.size(),
                          klhelper::LogLevelWarning);
        }
    }
    m_externalListenAddress = klhelper::StringToIP(address);
}

std::wstring AsioSettings::GetConfiguredExternalListenIP() const
{
    std::lock_guard<std::mutex> lock(m_addressMutex);
    return m_configuredExternalListenIP;
}

std::uint32_t AsioSettings::GetExternalListenAddress() const
{
    std::lock_guard<std::mutex> lock(m_addressMutex);
    return m_externalListenAddress;
}

std::shared_ptr<klnetwork::KLRouterClock> CreateRouterClock(klhelper::ISettings& settings)
{
    auto durationClock = std::make_shared<klclientbase::DurationClock_Darwin>();
    auto routerClock = std::make_shared<klnetwork::KLRouterClock>(std::move(durationClock));
    routerClock->ConnectLoginStateHandler(settings);
    return routerClock;
}

}  // namespace klasiolib
