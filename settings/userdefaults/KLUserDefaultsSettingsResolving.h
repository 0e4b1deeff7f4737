#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "core/threads/SignalConnectionDeclarations.h"

namespace klhelper
{
class ISettings;
}

// A settings resolver of the user-defaults mirror: which settings object
// holds a key.
class KLUserDefaultsSettingsResolving
{
public:
    virtual ~KLUserDefaultsSettingsResolving() = default;

    // The settings that hold the key, or null. When `propertyType` is given,
    // the key's flags are stored there packed into 64 bits (attribute word
    // low, value-type word high).
    virtual std::shared_ptr<klhelper::ISettings> SettingsForProperty(
        const std::wstring& key, std::uint64_t* propertyType) = 0;
    // The keys this resolver knows (the name keeps the protocol's spelling).
    virtual std::set<std::wstring> KnownProperies() = 0;
};

// What an observer's delegate offers: a connection that delivers the key's
// change notices, or null when the key is not known (yet).
class KLUserDefaultsObserving
{
public:
    virtual ~KLUserDefaultsObserving() = default;
    virtual std::shared_ptr<boost::signals2::connection> RegisterDefaultForChangeNotifications(
        const std::wstring& key) = 0;
};
