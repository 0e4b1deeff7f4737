#include "network/proxy/CProxyConfiguration.h"

#include <utility>
#include <vector>

#include <boost/variant/get.hpp>

#include "core/logging/Logging.h"
#include "core/text/Base64.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "crypto/storeddata/BuiltInKeyEncryption.h"
#include "network/master/MasterRequest.h"
#include "settings/classes/MachineSettings.h"
#include "settings/storage/StoredValueKeys.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"

namespace klnetwork
{

namespace
{
using klclientbase::ProxyInfo;
using klhelper::Log;
using klhelper::LogFormat;
namespace proxysettings = klhelper::ipccontrol::proxysettings;

constexpr const wchar_t* kProxyType = klhelper::BaseSettingsKeys::Proxy_Type;
constexpr const wchar_t* kProxyAddress = klhelper::BaseSettingsKeys::Proxy_IP;
constexpr const wchar_t* kProxyUser = klhelper::BaseSettingsKeys::ProxyUsername;
constexpr const wchar_t* kProxyPassword = MachineSettingsKeys::ProxyPasswordAES;
constexpr const wchar_t* kForceManualProxy = MachineSettingsClientKeys::ForceManualProxy;
constexpr std::uint32_t kBuiltInKeyVariant = 0;

std::mutex g_configurationMutex;
std::shared_ptr<CProxyConfiguration> g_configuration;

std::wstring ReadString(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) ? settings.GetString(key) : std::wstring();
}

// The key material of the "BuiltInStorageKey" setting (the deployment's
// default until the settings replace it).
klhelper::BuiltInKeyMaterial StorageKey()
{
    return klhelper::GetStoredValueKeySource()->BuiltInStorageKey();
}

std::wstring EncipherPassword(const std::wstring& password)
{
    std::vector<std::uint8_t> plain;
    plain.reserve((password.size() + 1) * 4);
    for (std::size_t i = 0; i <= password.size(); ++i)
    {
        const auto unit = i < password.size() ? static_cast<std::uint32_t>(password[i]) : 0u;
        for (int shift = 0; shift < 32; shift += 8)
        {
            plain.push_back(static_cast<std::uint8_t>(unit >> shift));
        }
    }
    auto length = static_cast<std::uint32_t>(plain.size());
    const klhelper::ByteArrayTuple cipher =
        klhelper::EncryptWithBuiltInKey(plain.data(), length, kBuiltInKeyVariant, StorageKey());
    if (cipher.length == 0)
    {
        return std::wstring();
    }
    const std::string text = klhelper::Base64Encode(cipher.Data(), cipher.length);
    return std::wstring(text.begin(), text.end());
}

std::wstring DecipherPassword(const std::wstring& field)
{
    std::string text;
    text.reserve(field.size());
    for (const wchar_t c : field)
    {
        if (c > 0x7F)
        {
            return std::wstring();
        }
        text.push_back(static_cast<char>(c));
    }
    const std::string cipher = klhelper::Base64Decode(text);
    if (cipher.empty())
    {
        return std::wstring();
    }
    klhelper::ByteArrayTuple plain = klhelper::DecryptWithBuiltInKey(
        reinterpret_cast<const std::uint8_t*>(cipher.data()),
        static_cast<std::uint32_t>(cipher.size()), kBuiltInKeyVariant, StorageKey());
    if (plain.length == 0 || cipher.size() % 4 != 0)
    {
        return std::wstring();
    }
    std::uint8_t* bytes = plain.Data();
    // The last unit always ends the text, even when the value was cut.
    for (std::uint32_t i = plain.length - 4; i < plain.length; ++i)
    {
        bytes[i] = 0;
    }
    std::wstring password;
    for (std::uint32_t i = 0; i + 4 <= plain.length; i += 4)
    {
        const std::uint32_t unit = bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) |
                                   (static_cast<std::uint32_t>(bytes[i + 3]) << 24);
        if (unit == 0)
        {
            break;
        }
        password.push_back(static_cast<wchar_t>(unit));
    }
    return password;
}

std::vector<std::wstring> SplitFields(const std::wstring& text)
{
    return SplitKeepingEmpty(text, L';');
}

std::wstring AddressText(const ProxyInfo& proxy)
{
    return proxy.host + L":" + std::to_wstring(proxy.port);
}
}  // namespace

CProxyConfiguration::CProxyConfiguration(Options options) : m_options(std::move(options))
{
    m_current = m_list.end();
    klhelper::ISettings& client = Client();

    const std::wstring address = ReadString(client, kProxyAddress);
    const klclientbase::ProxyAddress split = klclientbase::SplitProxyAddress(address);
    const std::int32_t type = ExplicitType();
    const bool known =
        type >= klclientbase::ProxyTypeDirect && type <= klclientbase::ProxyTypeManual;
    if ((address.empty() && known) ||
        (!address.empty() &&
         (type == klclientbase::ProxyTypeDirect || type == klclientbase::ProxyTypeSystem ||
          (type == klclientbase::ProxyTypeManual && split.port))))
    {
        SetExplicitProxy(type, split.host, split.port.value_or(0), ReadString(client, kProxyUser),
                         ReadString(client, kProxyPassword));
    }

    if (m_options.machine &&
        m_options.machine->IsPropertyRegistered(MachineSettingsKeys::ProxyAutoList))
    {
        const klhelper::PropertyValue stored =
            m_options.machine->GetPropertyValue(MachineSettingsKeys::ProxyAutoList);
        if (const auto* texts = boost::get<std::vector<std::wstring>>(&stored))
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            for (const std::wstring& text : *texts)
            {
                if (SplitFields(text).size() != 3)
                {
                    Log(LogFormat(L"CProxyConfiguration::CProxyConfiguration() invalid stored "
                                  L"value %1%") %
                            text,
                        klhelper::LogLevelError);
                    continue;
                }
                if (auto proxy = FromStoredForm(text))
                {
                    m_list.push_back(std::make_shared<ProxyInfo>(std::move(*proxy)));
                }
            }
        }
    }

    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_options.preferred)
    {
        m_options.preferred->type = klclientbase::ProxyTypePreferred;
        Log(LogFormat(L"ProxyConfiguration: preferred proxy ip=%1%:%2%, user=%3%") %
                m_options.preferred->host % m_options.preferred->port %
                m_options.preferred->user.value_or(std::wstring()),
            klhelper::LogLevelInfo);
        m_list.push_front(m_options.preferred);
    }
    m_current = m_list.begin();
}

CProxyConfiguration::~CProxyConfiguration() = default;

klhelper::ISettings& CProxyConfiguration::Client() const
{
    return m_options.client ? *m_options.client : *m_options.machine;
}

std::int32_t CProxyConfiguration::ExplicitType() const
{
    klhelper::ISettings& client = Client();
    return client.IsPropertyRegistered(kProxyType) ? client.GetInt(kProxyType)
                                                   : klclientbase::ProxyTypeSystem;
}

void CProxyConfiguration::SetExplicitProxy(std::int32_t type, const std::wstring& host,
                                           std::uint16_t port, const std::wstring& user,
                                           const std::wstring& password)
{
    ProxyPtr entry;
    switch (type)
    {
        case klclientbase::ProxyTypeManual:
            entry = std::make_shared<ProxyInfo>();
            entry->type = type;
            entry->host = host;
            entry->port = port;
            // No user: no credentials at all, so that a proxy that wants
            // some answers with its challenge instead of refusing empty ones.
            if (!user.empty())
            {
                entry->user = user;
                entry->password = password;
            }
            break;
        case klclientbase::ProxyTypeDirect:
            entry = std::make_shared<ProxyInfo>(ProxyInfo::Direct());
            break;
        case klclientbase::ProxyTypeSystem:
            entry = std::make_shared<ProxyInfo>(ProxyInfo::System());
            break;
        default:
            Log(LogFormat(L"CProxyConfiguration::SetExplicitProxy: invalid proxy type %1%") % type,
                klhelper::LogLevelCritical);
            return;
    }

    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto it = m_list.begin(); it != m_list.end(); ++it)
    {
        if ((*it)->type != klclientbase::ProxyTypeAutoList &&
            (*it)->type != klclientbase::ProxyTypePreferred)
        {
            m_list.erase(it);
            break;
        }
    }
    if (type != klclientbase::ProxyTypeSystem)
    {
        m_explicit = entry;
    }
    m_list.push_front(entry);
    m_current = m_list.begin();
    if (m_options.keepAliveProxy)
    {
        m_options.keepAliveProxy(**m_current);
    }
}

void CProxyConfiguration::ProcessProxyCommand(const klhelper::BCommand& command)
{
    if (command.HasParam(proxysettings::kType))
    {
        const std::int32_t type = command.GetParamInt(proxysettings::kType).second;
        const std::wstring address = command.GetParamString(proxysettings::kAddress).second;
        const klclientbase::ProxyAddress split = klclientbase::SplitProxyAddress(address);
        if (!split.host.empty() && !split.port)
        {
            return;
        }
        const std::wstring user = command.GetParamString(proxysettings::kUser).second;
        const std::wstring password = command.GetParamString(proxysettings::kPassword).second;
        klhelper::ISettings& client = Client();
        client.SetProperty(kProxyType, type, false, klhelper::ChangedByUser);
        client.SetProperty(kProxyAddress, address, false, klhelper::ChangedByUser);
        client.SetProperty(kProxyUser, user, false, klhelper::ChangedByUser);
        client.SetProperty(kProxyPassword, password, false, klhelper::ChangedByUser);
        SetExplicitProxy(type, split.host, split.port.value_or(0), user, password);
        return;
    }

    bool appended = false;
    for (const std::wstring& text : command.GetParamVectorOfString(proxysettings::kProxies).second)
    {
        const klclientbase::ProxyAddress split = klclientbase::SplitProxyAddress(text);
        if (!split.host.empty() && !split.port)
        {
            continue;
        }
        ProxyInfo proxy;
        proxy.type = klclientbase::ProxyTypeAutoList;
        proxy.host = split.host;
        proxy.port = split.port.value_or(0);
        proxy.user = std::wstring();
        proxy.password = std::wstring();
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (Find(proxy) != m_list.end())
        {
            continue;
        }
        // A position at the end stays there: the list's end is the one
        // iterator an append does not move.
        m_list.push_back(std::make_shared<ProxyInfo>(std::move(proxy)));
        appended = true;
    }
    if (appended)
    {
        StoreProxyList();
    }
}

CProxyConfiguration::ProxyInfo CProxyConfiguration::GetProxyInfo() const
{
    klhelper::ISettings& client = Client();
    const bool forced =
        client.IsPropertyRegistered(kForceManualProxy) && client.GetBool(kForceManualProxy);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (forced)
    {
        const std::int32_t type = ExplicitType();
        if (type == klclientbase::ProxyTypeDirect || type == klclientbase::ProxyTypeManual)
        {
            // A forced choice that could not be read at start (a manual proxy
            // without a valid port) leaves no way out rather than another one.
            return m_explicit ? *m_explicit : ProxyInfo::None();
        }
    }
    if (m_current == m_list.end())
    {
        return ProxyInfo::None();
    }
    return **m_current;
}

std::optional<klhelper::ProxyOptions> CProxyConfiguration::GetProxyOptions() const
{
    return GetProxyInfo().ToProxyOptions();
}

void CProxyConfiguration::SelectNextProxy()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_current == m_list.end())
    {
        m_current = m_list.begin();
    }
    else
    {
        ++m_current;
    }
}

CProxyConfiguration::List::iterator CProxyConfiguration::Find(const ProxyInfo& proxy)
{
    for (auto it = m_list.begin(); it != m_list.end(); ++it)
    {
        if ((*it)->type == proxy.type && (*it)->host == proxy.host && (*it)->port == proxy.port)
        {
            return it;
        }
    }
    return m_list.end();
}

void CProxyConfiguration::UpdateWorkingProxy(const ProxyInfo& proxy)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const auto found = Find(proxy);
        if (found != m_list.end())
        {
            m_list.splice(m_list.begin(), m_list, found);
        }
        else
        {
            Log(LogFormat(L"CProxyConfiguration::UpdateWorkingProxy couldn't find proxy %1%:%2% "
                          L"(type %3%), cannot store updated credentials") %
                    proxy.host % proxy.port % proxy.type,
                klhelper::LogLevelError);
        }
        m_current = m_list.begin();
    }
    StoreProxyList();
}

void CProxyConfiguration::UpdateProxy(const ProxyInfo& proxy)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = Find(proxy);
    if (found == m_list.end())
    {
        Log(LogFormat(L"CProxyConfiguration::UpdateProxy couldn't find proxy %1%:%2% (type %3%), "
                      L"cannot store updated credentials") %
                proxy.host % proxy.port % proxy.type,
            klhelper::LogLevelError);
        return;
    }
    (*found)->rememberCredentials = proxy.rememberCredentials;
    (*found)->user = proxy.user;
    (*found)->password = proxy.password;
}

void CProxyConfiguration::StoreProxyList()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::wstring> texts;
    for (const ProxyPtr& entry : m_list)
    {
        if (entry->type == klclientbase::ProxyTypeAutoList)
        {
            texts.push_back(StoredForm(*entry));
        }
    }
    if (m_options.machine)
    {
        m_options.machine->SetProperty(MachineSettingsKeys::ProxyAutoList,
                                       klhelper::PropertyValue(texts), false,
                                       klhelper::ChangedByLogic);
    }
}

std::wstring CProxyConfiguration::StoredForm(const ProxyInfo& proxy)
{
    std::wstring user;
    std::wstring password;
    if (proxy.rememberCredentials)
    {
        user = proxy.user.value_or(std::wstring());
        if (proxy.password && !proxy.password->empty())
        {
            password = EncipherPassword(*proxy.password);
        }
    }
    return AddressText(proxy) + L";" + user + L";" + password;
}

std::optional<ProxyInfo> CProxyConfiguration::FromStoredForm(const std::wstring& text)
{
    const std::vector<std::wstring> fields = SplitFields(text);
    if (fields.size() != 3)
    {
        return std::nullopt;
    }
    const klclientbase::ProxyAddress split = klclientbase::SplitProxyAddress(fields[0]);
    if (!split.port)
    {
        return std::nullopt;
    }
    ProxyInfo proxy;
    proxy.type = klclientbase::ProxyTypeAutoList;
    proxy.host = split.host;
    proxy.port = *split.port;
    proxy.user = fields[1];
    proxy.password = fields[2].empty() ? std::wstring() : DecipherPassword(fields[2]);
    proxy.rememberCredentials = !proxy.user->empty() || !proxy.password->empty();
    return proxy;
}

std::shared_ptr<CProxyConfiguration> GetProxyConfiguration()
{
    std::lock_guard<std::mutex> lock(g_configurationMutex);
    return g_configuration;
}

void SetProxyConfiguration(std::shared_ptr<CProxyConfiguration> configuration)
{
    std::lock_guard<std::mutex> lock(g_configurationMutex);
    g_configuration = std::move(configuration);
}

}  // namespace klnetwork
