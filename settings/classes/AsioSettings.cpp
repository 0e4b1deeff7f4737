#include "settings/classes/AsioSettings.h"

#include <algorithm>

#include <boost/signals2/connection.hpp>

#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/system/PlatformUtilities.h"
#include "platform/machine/NetworkInterfaces.h"
#include "settings/store/SettingsKeyTable.h"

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
    using namespace klhelper;
    RegisterKeyTable(
        *this,
        {{kExternalListenIP,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeEditionFilter200,
          ValueTypeString},
         {L"InternalListenIP",
          AttributeKeyClass3 | AttributeMachineSettings | AttributeEditionFilter200,
          ValueTypeString},
         {L"DisableNagle", true, AttributeKeyClass3 | AttributeMachineSettings, ValueTypeBool},
         {L"MaxConnectionsTcp", 150000, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeInt},
         {L"MaxConnectionsHttp", 150000, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeInt},
         {L"MaxConnections443", 150000, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeInt},
         {L"MaxConnectionsRouterMaster", 5000, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeInt},
         {L"MaxConnectionsRouterMasterSSL", 5000, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeInt},
         {L"MaxConnectionsFlash", 1000, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeInt},
         {L"MaxConnectionsIPC", 30, AttributeKeyClass3 | AttributeMachineSettings, ValueTypeInt},
         {L"DoSPreventionTimeInterval", 300, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeInt},
         {L"DoSPreventionConnectLimit", 1000, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeInt},
         {L"DoSPreventionConnectLimitHttp", 10000, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeInt},
         {L"IPCPassword", AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeString | ValueTypeBuiltInKeyEncrypted},
         {L"TestServer", AttributeKeyClass3 | AttributeMachineSettings, ValueTypeBool},
         {L"UDPPingdestination1", AttributeKeyClass3, ValueTypeString},
         {L"UDPPingdestination2", AttributeKeyClass3, ValueTypeString},
         {L"SslCertDir", GetBundlePath() + L"certs\\",
          AttributeKeyClass3 | AttributeMachineSettings, ValueTypeString},
         {L"SslPrivateKeyFile", L"certkey.pem", AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeString},
         {L"SslCertificateFile", L"cert.pem", AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeString},
         {L"SslCAPublicKeyFile", L"cacert.pem", AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeString},
         {L"SslCrlFile", L"klcrl.pem", AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeString},
         {L"SslCrlUrl", kPublicCrlUrl, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeString},
         {L"SslCrlUrlTestMaster", kTestCrlUrl, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeString},
         {L"MIDGeneratedGUID",
          AttributeKeyClass3 | AttributeMachineSettings | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeString},
         {L"ConsoleGroupID",
          AttributeKeyClass3 | AttributeMachineSettings | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeInt},
         {L"ReloadConsoleGroupID", true,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeBool},
         {L"CLIENT_CERT", AttributeKeyClass3 | AttributeMachineSettings, ValueTypeByteArray},
         // The certificate's private key is a secret: kept through the per-key
         // encryption of stored values.
         {L"CLIENT_CERT_KEY", AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeByteArray | ValueTypePerKeyEncrypted},
         {L"ReestablishCarrier", AttributeKeyClass3 | AttributeMachineSettings, ValueTypeBool}});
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

}  // namespace klasiolib
