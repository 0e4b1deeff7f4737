#include "gui/edition/CustomConfigurationUpdaterGUI.h"

#include <mutex>

#include "app/environment/AppBundle.h"
#include "core/logging/Logging.h"
#include "gui/edition/customization/CustomConfigurationJson.h"
#include "gui/edition/customization/CustomConfigurationUpdaterImplOSX.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

klcustomizable::ConfigurationServers CustomConfigurationUpdaterGUI::DefaultServers()
{
    return {L"https://customconfig.kolmarinth.com", L"https://customconfig-test.kolmarinth.com",
            std::string()};
}

std::shared_ptr<CustomConfigurationUpdaterGUI> CustomConfigurationUpdaterGUI::Instance()
{
    static std::once_flag once;
    static std::shared_ptr<CustomConfigurationUpdaterGUI> instance;
    std::call_once(once,
                   []
                   {
                       instance = std::make_shared<CustomConfigurationUpdaterGUI>(
                           DefaultServers(), AppBundle::AppBundlePath());
                   });
    return instance;
}

CustomConfigurationUpdaterGUI::CustomConfigurationUpdaterGUI(
    klcustomizable::ConfigurationServers servers, const std::string& bundlePath)
    : CustomConfigurationUpdater(
          klcustomizable::AcceptedModules(), 0, std::move(servers),
          std::make_shared<klcustomizable::CustomConfigurationUpdaterImplOSX>(bundlePath))
{
}

bool CustomConfigurationUpdaterGUI::UpdateConfigurationIfRequired(const std::wstring& id)
{
    std::wstring configurationId = id;
    if (configurationId.empty())
    {
        configurationId = GetInitialConfigurationId();
        if (!configurationId.empty())
        {
            klhelper::Log(klhelper::LogFormat(L"CustomConfigurationUpdaterGUI::"
                                              L"UpdateConfigurationIfRequired initial id: %1%") %
                              configurationId,
                          klhelper::LogLevelInfo);
        }
    }
    if (configurationId.empty())
    {
        configurationId = GetExistingConfigurationId();
        if (!configurationId.empty())
        {
            klhelper::Log(klhelper::LogFormat(L"CustomConfigurationUpdaterGUI::"
                                              L"UpdateConfigurationIfRequired existing id: %1%") %
                              configurationId,
                          klhelper::LogLevelInfo);
        }
    }
    if (configurationId.empty())
    {
        return false;
    }
    klhelper::Log(
        klhelper::LogFormat(L"CustomConfigurationUpdaterGUI::UpdateConfigurationIfRequired %1%") %
            configurationId,
        klhelper::LogLevelVerbose);
    return UpdateConfigurationIfRequired(klshared::GetUserSettings(), configurationId,
                                         kProxyWaitSeconds);
}

}  // namespace klgui
