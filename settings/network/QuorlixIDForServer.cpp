#include "settings/network/QuorlixIDForServer.h"

#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"

namespace klshared
{

int GetQuorlixIDForServer(klhelper::ISettings& settings, const std::wstring& serverName)
{
    namespace K = klhelper::BaseSettingsKeys;
    if (serverName.empty() || !settings.GetBool(K::Uses_CustomServer))
    {
        return settings.GetInt(K::ClientID);
    }
    return 0;
}

}  // namespace klshared
