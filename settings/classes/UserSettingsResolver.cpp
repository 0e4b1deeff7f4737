#include "settings/classes/UserSettingsResolver.h"

#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klshared
{

std::shared_ptr<klhelper::ISettings> KLUserDefaultsUserSettingsResolver::SettingsForProperty(
    const std::wstring& propertyName, std::uint64_t* propertyType)
{
    const std::shared_ptr<UserSettings> settings = GetUserSettings();
    if (!settings || !settings->IsPropertyRegistered(propertyName))
    {
        return nullptr;
    }
    if (propertyType != nullptr)
    {
        *propertyType = settings->GetPropertyFlags(propertyName).ToUInt64();
    }
    return settings;
}

std::set<std::wstring> KLUserDefaultsUserSettingsResolver::KnownProperies()
{
    std::set<std::wstring> names;
    if (const std::shared_ptr<UserSettings> settings = GetUserSettings())
    {
        settings->ForEachProperty(
            [&](const std::wstring& key, const std::shared_ptr<klhelper::PropertyEntry>&,
                const klhelper::PropertyValue&) { names.insert(key); },
            true);
    }
    return names;
}

}  // namespace klshared
