#include "session/helpers/SettingsHelpers.h"

#include "settings/store/ISettings.h"
#include "settings/store/SettingsListValue.h"

namespace klshared
{

std::vector<std::wstring> GetStringListSetting(klhelper::ISettings& settings,
                                               const std::wstring& key)
{
    if (!settings.IsPropertyRegistered(key))
    {
        return {};
    }
    const klhelper::PropertyValue value = settings.GetPropertyValue(key);
    const auto* list = boost::get<std::vector<std::wstring>>(&value);
    return list ? *list : std::vector<std::wstring>();
}

bool HasMultiPasswordData(klhelper::ISettings& settings)
{
    return !GetSettingVectorOfByteArray(settings, L"MultiPwdMgmtPwdData").empty();
}

}  // namespace klshared
