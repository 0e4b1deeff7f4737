/*
 * Answers from whatever settings object the source returns at that moment, so a null source result
 * means an unknown key or an empty key set.
 */
#include "gui/preferences/KLUserDefaultsMachineSettingsResolver.h"

#include "network/NetworkStartup.h"
#include "settings/classes/MachineSettings.h"

// The lambda asks for the machine settings at each call, so the resolver may be built before they
// exist.
KLUserDefaultsMachineSettingsResolver::KLUserDefaultsMachineSettingsResolver()
    : m_source([]() -> std::shared_ptr<klhelper::ISettings>
               { return klnetwork::GetNetworkMachineSettings(); })
{
}

KLUserDefaultsMachineSettingsResolver::KLUserDefaultsMachineSettingsResolver(SettingsSource source)
    : m_source(std::move(source))
{
}

std::shared_ptr<klhelper::ISettings> KLUserDefaultsMachineSettingsResolver::SettingsForProperty(
    const std::wstring& key, std::uint64_t* propertyType)
{
    // Fetched once, so that the check, the flags and the result all concern the same object.
    const std::shared_ptr<klhelper::ISettings> settings = m_source();
    if (!settings || !settings->IsPropertyRegistered(key))
    {
        return nullptr;
    }
    if (propertyType != nullptr)
    {
        *propertyType = settings->GetPropertyFlags(key).ToUInt64();
    }
    return settings;
}

std::set<std::wstring> KLUserDefaultsMachineSettingsResolver::KnownProperies()
{
    std::set<std::wstring> keys;
    if (const std::shared_ptr<klhelper::ISettings> settings = m_source())
    {
        settings->ForEachProperty(
            [&keys](const std::wstring& key, const std::shared_ptr<klhelper::PropertyEntry>&,
                    const klhelper::PropertyValue&) { keys.insert(key); },
            true);
    }
    return keys;
}
