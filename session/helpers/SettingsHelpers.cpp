#include "session/helpers/SettingsHelpers.h"

#include "settings/store/ISettings.h"

namespace klshared
{
namespace
{
template <typename List>
List ListSetting(klhelper::ISettings& settings, const std::wstring& key)
{
    if (!settings.IsPropertyRegistered(key))
    {
        return {};
    }
    const klhelper::PropertyValue value = settings.GetPropertyValue(key);
    const List* list = boost::get<List>(&value);
    return list ? *list : List();
}
}  // namespace

std::vector<std::wstring> GetStringListSetting(klhelper::ISettings& settings,
                                               const std::wstring& key)
{
    return ListSetting<std::vector<std::wstring>>(settings, key);
}

std::vector<klhelper::ByteArrayTuple> GetSettingVectorOfByteArray(klhelper::ISettings& settings,
                                                                  const std::wstring& key)
{
    return ListSetting<std::vector<klhelper::ByteArrayTuple>>(settings, key);
}

bool HasMultiPasswordData(klhelper::ISettings& settings)
{
    return !GetSettingVectorOfByteArray(settings, L"MultiPwdMgmtPwdData").empty();
}

}  // namespace klshared
