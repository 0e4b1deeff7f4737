#include "settings/store/SettingsListValue.h"

#include "settings/store/ISettings.h"

namespace klshared
{

std::vector<klhelper::ByteArrayTuple> GetSettingVectorOfByteArray(klhelper::ISettings& settings,
                                                                  const std::wstring& key)
{
    if (!settings.IsPropertyRegistered(key))
    {
        return {};
    }
    const klhelper::PropertyValue value = settings.GetPropertyValue(key);
    const auto* list = boost::get<std::vector<klhelper::ByteArrayTuple>>(&value);
    return list ? *list : std::vector<klhelper::ByteArrayTuple>();
}

}  // namespace klshared
