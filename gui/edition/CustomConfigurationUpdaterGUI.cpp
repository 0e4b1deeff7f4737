#include "gui/edition/CustomConfigurationUpdaterGUI.h"

#include <cstdlib>
#include <mutex>

#include "app/environment/AppBundle.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/edition/customization/CustomConfigurationJson.h"
#include "gui/edition/customization/CustomConfigurationUpdaterImplOSX.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{

constexpr const wchar_t* kBuiltInServer = L"https://customconfig.kolmarinth.com";
constexpr const wchar_t* kBuiltInTestServer = L"https://customconfig-test.kolmarinth.com";

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : std::string();
}

// The address that the variable names, or the built-in one. Only HTTPS
// addresses are taken: the configuration sets the module's password
// verifier and partner account, so it never travels unprotected.
std::wstring ServerAddress(const char* variable, const wchar_t* builtIn)
{
    const std::string value = EnvironmentValue(variable);
    if (value.empty())
    {
        return builtIn;
    }
    if (value.rfind("https://", 0) != 0 || value.size() == 8)
    {
        klhelper::Log(klhelper::LogFormat(L"CustomConfigurationUpdaterGUI: %1% is no HTTPS "
                                          L"address, the built-in server stays") %
                          klhelper::Utf8ToWString(variable),
                      klhelper::LogLevelWarning);
        return builtIn;
    }
    return klhelper::Utf8ToWString(value);
}

}  // namespace

klcustomizable::ConfigurationServers CustomConfigurationUpdaterGUI::DefaultServers()
{
    return {ServerAddress("KL_CONFIGURATION_SERVER", kBuiltInServer),
            ServerAddress("KL_CONFIGURATION_TEST_SERVER", kBuiltInTestServer),
            EnvironmentValue("KL_CONFIGURATION_CA_FILE")};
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
