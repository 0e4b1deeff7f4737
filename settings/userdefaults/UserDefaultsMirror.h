#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/bytes/PropertyValue.h"
#include "settings/userdefaults/KLKeyValueObservable.h"
#include "settings/userdefaults/KLUserDefaultsSettingsResolving.h"

namespace klhelper
{
class ISettings;
}

class KLUserDefaults;

// Whether the keys of the mirror are enforced, as key-value-observable values:
// its observers of a key are told when the key's enforced state changes.
// Lives as long as the mirror that created it and does not own it.
class KLUserDefaultsEnforcedHandler : public KLKeyValueObservable
{
public:
    explicit KLUserDefaultsEnforcedHandler(KLUserDefaults* klUserDefaults);

    bool IsEnforcedForKey(const std::wstring& key);
    // The key path taken as a key: whether it is enforced.
    bool ValueForKeyPath(const std::wstring& keyPath);
    std::shared_ptr<boost::signals2::connection> RegisterDefaultForChangeNotifications(
        const std::wstring& key) override;

    KLUserDefaults* GetKLUserDefaults() const { return m_klUserDefaults; }

private:
    KLUserDefaults* const m_klUserDefaults;
};

// The settings seen as user defaults. The mirror stores nothing: it answers
// every key from the settings object that the first of its resolvers (in the
// order they were added) names, converts between setting values and objects
// by the key's value-type word (see UserDefaultsValueConversion), reports
// enforcement through its enforced handler, and turns changes of a setting
// into key-value notices for its observers. Keys that no resolver knows read
// as no object, are not written and are never enforced; the mirror logs
// nothing.
//
// Threads: resolvers are added on the main thread during start-up; reads and
// writes may come from any thread (the settings objects lock themselves);
// change notices run on the thread that changed the setting.
class KLUserDefaults : public KLKeyValueObservable
{
public:
    using ResolverFactory = std::function<std::shared_ptr<KLUserDefaultsSettingsResolving>()>;

    KLUserDefaults();
    ~KLUserDefaults() override;

    // The process's mirror, created on first use; reading an existing one
    // takes no lock.
    static std::shared_ptr<KLUserDefaults> GetKLUserDefaults();
    // Forgets the process's mirror; the next GetKLUserDefaults creates a new one.
    static void ResetKLUserDefaults();
    // The first resolver of every new mirror: the user-settings resolver,
    // installed by the user settings' owner. Without it a mirror starts empty.
    static void SetUserSettingsResolverFactory(ResolverFactory factory);

    void AddSettingsResolver(std::shared_ptr<KLUserDefaultsSettingsResolving> resolver);
    std::vector<std::shared_ptr<KLUserDefaultsSettingsResolving>> SettingsResolver() const;

    // The settings that hold the key, per the first resolver that knows it.
    std::shared_ptr<klhelper::ISettings> ResolveSettings(const std::wstring& key,
                                                         std::uint64_t* propertyType) const;

    klhelper::PropertyValue ObjectForKey(const std::wstring& key);
    void SetObjectForKey(const klhelper::PropertyValue& object, const std::wstring& key);
    klhelper::PropertyValue DefaultObjectForKey(const std::wstring& key);
    bool IsEnforcedForKey(const std::wstring& key);
    // Does nothing: the settings are not removed through the mirror.
    void RemoveObjectForKey(const std::wstring& key);
    // "enforced." followed by a key: whether the key is enforced; any other
    // key path: the object of that key.
    klhelper::PropertyValue ValueForKeyPath(const std::wstring& keyPath);

    std::optional<std::wstring> StringForKey(const std::wstring& key);
    std::optional<klhelper::ByteArrayTuple> DataForKey(const std::wstring& key);
    std::optional<std::vector<std::wstring>> StringArrayForKey(const std::wstring& key);
    std::int64_t IntegerForKey(const std::wstring& key);
    std::uint64_t UnsignedIntegerForKey(const std::wstring& key);
    float FloatForKey(const std::wstring& key);
    double DoubleForKey(const std::wstring& key);
    bool BoolForKey(const std::wstring& key);
    void SetInteger(std::int64_t value, const std::wstring& key);
    void SetUnsignedInteger(std::uint64_t value, const std::wstring& key);
    void SetFloat(float value, const std::wstring& key);
    void SetDouble(double value, const std::wstring& key);
    void SetBool(bool value, const std::wstring& key);

    // The union of the keys every resolver knows.
    std::set<std::wstring> KnownProperties() const;
    // Connects the deferred key paths of the mirror, then of the enforced handler.
    void RegisterDeferredObservationKeyPaths();
    std::shared_ptr<boost::signals2::connection> RegisterDefaultForChangeNotifications(
        const std::wstring& key) override;

    KLUserDefaultsEnforcedHandler& Enforced() { return *m_enforced; }

private:
    std::unique_ptr<KLUserDefaultsEnforcedHandler> m_enforced;
    mutable std::mutex m_resolverMutex;
    std::vector<std::shared_ptr<KLUserDefaultsSettingsResolving>> m_settingsResolver;
};
