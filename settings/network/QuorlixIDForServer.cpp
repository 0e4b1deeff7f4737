#include "settings/network/QuorlixIDForServer.h"

#include "core/net/NetworkAddress.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"

namespace klshared
{
namespace K = klhelper::BaseSettingsKeys;

void QuorlixIDTable::Set(klhelper::ISettings& settings, std::uint32_t id,
                         const std::wstring& serverAddress)
{
    const std::wstring host = klhelper::GetHostFromIP(serverAddress);
    const bool isDefault = host.empty() || !settings.GetBool(K::Uses_CustomServer) ||
                           host == settings.GetString(K::Gatewayname);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (isDefault)
    {
        m_defaultID = id;
    }
    m_idsByHost[host] = id;
}

std::uint32_t QuorlixIDTable::Get(klhelper::ISettings& settings,
                                  const std::wstring& serverAddress) const
{
    if (serverAddress.empty() || !settings.GetBool(K::Uses_CustomServer))
    {
        return DefaultID(settings);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_idsByHost.find(klhelper::GetHostFromIP(serverAddress));
    return found == m_idsByHost.end() ? 0 : found->second;
}

std::uint32_t QuorlixIDTable::DefaultID(klhelper::ISettings& settings) const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_defaultID)
        {
            return *m_defaultID;
        }
    }
    return static_cast<std::uint32_t>(settings.GetInt(K::ClientID));
}

QuorlixIDTable& GetProcessQuorlixIDTable()
{
    static QuorlixIDTable table;
    return table;
}

void SetQuorlixIDForServer(klhelper::ISettings& settings, std::uint32_t id,
                           const std::wstring& serverAddress)
{
    GetProcessQuorlixIDTable().Set(settings, id, serverAddress);
}

int GetQuorlixIDForServer(klhelper::ISettings& settings, const std::wstring& serverName)
{
    return static_cast<int>(GetProcessQuorlixIDTable().Get(settings, serverName));
}

}  // namespace klshared
