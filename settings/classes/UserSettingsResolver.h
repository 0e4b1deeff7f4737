#pragma once

#include "settings/userdefaults/UserDefaultsSettingsResolving.h"

namespace klshared
{

// Resolves the names that the process-wide user settings registered (their
// own keys and those of their bases). Without user settings it answers
// nothing. Stateless; any thread; each call holds a counted reference to the
// settings for its duration.
class KLUserDefaultsUserSettingsResolver : public KLUserDefaultsSettingsResolving
{
public:
    std::shared_ptr<klhelper::ISettings> SettingsForProperty(const std::wstring& propertyName,
                                                             std::uint64_t* propertyType) override;
    std::set<std::wstring> KnownProperies() override;
};

}  // namespace klshared
