#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "settings/ISettings.h"

namespace klshared
{

// How the user-defaults layer finds the settings object that holds a
// property name: it asks its resolvers in turn.
class KLUserDefaultsSettingsResolving
{
public:
    virtual ~KLUserDefaultsSettingsResolving() = default;

    // The settings object that registered the name, or none. When it answers
    // one and `propertyType` is not null, the key's flags are stored there
    // (attribute word in the low half, value-type word in the high half);
    // otherwise `propertyType` is left untouched.
    virtual std::shared_ptr<klhelper::ISettings> SettingsForProperty(
        const std::wstring& propertyName, std::uint64_t* propertyType) = 0;
    // Every name this resolver answers for.
    virtual std::set<std::wstring> KnownProperies() = 0;
};

}  // namespace klshared
