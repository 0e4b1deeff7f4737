#pragma once

#include <functional>
#include <memory>

#include "settings/userdefaults/KLUserDefaultsSettingsResolving.h"

// Lets the user-defaults mirror serve the keys of the machine-wide settings
// of the network side. The mirror asks it after the user settings' own
// resolver, so a key both know is served by the user settings. Keeps no
// state: every answer follows the machine settings as they are at the call
// (none before the network side made them). Any thread.
class KLUserDefaultsMachineSettingsResolver : public KLUserDefaultsSettingsResolving
{
public:
    using SettingsSource = std::function<std::shared_ptr<klhelper::ISettings>()>;

    // Over the network side's process-wide machine settings.
    KLUserDefaultsMachineSettingsResolver();
    // Over the settings `source` hands out (tests).
    explicit KLUserDefaultsMachineSettingsResolver(SettingsSource source);

    // The machine settings when they register the key (the key's flags then
    // go to `propertyType` when given); null otherwise, `propertyType`
    // untouched.
    std::shared_ptr<klhelper::ISettings> SettingsForProperty(const std::wstring& key,
                                                             std::uint64_t* propertyType) override;
    std::set<std::wstring> KnownProperies() override;

private:
    SettingsSource m_source;
};
