/*
 * Looks up settings by key. ResolveSettings asks the resolvers in turn for a settings object and a
 * property-type word, ValueTypeOf takes the value type from that word, and the conversion
 * functions turn the stored value into an object or back. The typed getters and setters are thin
 * layers over ObjectForKey and SetObjectForKey, so a key's type rules apply to them too. One
 * mirror per process sits in a shared slot; its constructor takes the first resolver from a
 * factory kept under its own lock. Change notices run the other way, from a settings signal to
 * DidChangeValueForKey.
 */
#include "settings/userdefaults/UserDefaultsMirror.h"

#include <mutex>

#include <boost/signals2/connection.hpp>

#include "platform/process/SharedSlot.h"
#include "settings/store/ISettings.h"
#include "settings/userdefaults/UserDefaultsValueConversion.h"

namespace
{
using klhelper::PropertyValue;
namespace Conversion = UserDefaultsValueConversion;

constexpr const wchar_t* kEnforcedPrefix = L"enforced.";

klplatform::SharedSlot<KLUserDefaults>& SharedMirror()
{
    static klplatform::SharedSlot<KLUserDefaults> mirror;
    return mirror;
}

std::mutex& FactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Read and replaced only with FactoryMutex held, because a std::function cannot be copied by one
// thread while another assigns it.
KLUserDefaults::ResolverFactory& UserSettingsResolverFactory()
{
    static KLUserDefaults::ResolverFactory factory;
    return factory;
}

// The value type is the upper half of the 64-bit property-type word: 0x0000000800000003 gives
// 0x08, the type that is read as a text. The lower half is dropped.
std::uint32_t ValueTypeOf(std::uint64_t propertyType)
{
    return static_cast<std::uint32_t>(propertyType >> 32);
}

}  // namespace

KLUserDefaultsEnforcedHandler::KLUserDefaultsEnforcedHandler(KLUserDefaults* klUserDefaults)
    : m_klUserDefaults(klUserDefaults)
{
}

bool KLUserDefaultsEnforcedHandler::IsEnforcedForKey(const std::wstring& key)
{
    return m_klUserDefaults->IsEnforcedForKey(key);
}

bool KLUserDefaultsEnforcedHandler::ValueForKeyPath(const std::wstring& keyPath)
{
    return IsEnforcedForKey(keyPath);
}

std::shared_ptr<boost::signals2::connection>
KLUserDefaultsEnforcedHandler::RegisterDefaultForChangeNotifications(const std::wstring& key)
{
    if (key.empty())
    {
        return nullptr;
    }
    const std::shared_ptr<klhelper::ISettings> settings =
        m_klUserDefaults->ResolveSettings(key, nullptr);
    if (!settings)
    {
        return nullptr;
    }
    // The slot holds a plain pointer to this handler, and a boost connection does not disconnect
    // when it is destroyed. The subscription therefore has to be disconnected while the handler is
    // still alive.
    return std::make_shared<boost::signals2::connection>(settings->ConnectFlagChanged(
        key, [this](const std::wstring& changedKey, bool) { DidChangeValueForKey(changedKey); }));
}

// The handler gets this before the mirror is fully built, which works because its constructor only
// stores the pointer. It must not call the mirror from there.
KLUserDefaults::KLUserDefaults() : m_enforced(std::make_unique<KLUserDefaultsEnforcedHandler>(this))
{
    // The factory is copied under the lock and called after it is released. FactoryMutex is not
    // recursive, so a factory that installs another one would otherwise deadlock.
    ResolverFactory factory;
    {
        std::lock_guard<std::mutex> lock(FactoryMutex());
        factory = UserSettingsResolverFactory();
    }
    if (factory)
    {
        if (auto resolver = factory())
        {
            AddSettingsResolver(std::move(resolver));
        }
    }
}

KLUserDefaults::~KLUserDefaults() = default;

std::shared_ptr<KLUserDefaults> KLUserDefaults::GetKLUserDefaults()
{
    return SharedMirror().GetOrCreate([] { return std::make_shared<KLUserDefaults>(); });
}

void KLUserDefaults::ResetKLUserDefaults()
{
    // Drops the slot's own reference. Callers that still hold the old mirror keep using it, with
    // its own resolvers, next to the new one.
    SharedMirror().Set(nullptr);
}

// Affects mirrors built from now on. A mirror calls the factory once, in its constructor, so an
// existing one keeps the resolvers it has.
void KLUserDefaults::SetUserSettingsResolverFactory(ResolverFactory factory)
{
    std::lock_guard<std::mutex> lock(FactoryMutex());
    UserSettingsResolverFactory() = std::move(factory);
}

void KLUserDefaults::AddSettingsResolver(std::shared_ptr<KLUserDefaultsSettingsResolving> resolver)
{
    // Null is refused here because ResolveSettings and KnownProperties call through the list's
    // elements without testing them.
    if (!resolver)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_resolverMutex);
    m_settingsResolver.push_back(std::move(resolver));
}

// Returns a copy, so that callers run the resolvers without holding m_resolverMutex. A resolver
// added meanwhile is seen by the next lookup, not by a loop already under way.
std::vector<std::shared_ptr<KLUserDefaultsSettingsResolving>> KLUserDefaults::SettingsResolver()
    const
{
    std::lock_guard<std::mutex> lock(m_resolverMutex);
    return m_settingsResolver;
}

std::shared_ptr<klhelper::ISettings> KLUserDefaults::ResolveSettings(
    const std::wstring& key, std::uint64_t* propertyType) const
{
    for (const auto& resolver : SettingsResolver())
    {
        if (std::shared_ptr<klhelper::ISettings> settings =
                resolver->SettingsForProperty(key, propertyType))
        {
            return settings;
        }
    }
    return nullptr;
}

PropertyValue KLUserDefaults::ObjectForKey(const std::wstring& key)
{
    // Starts at 0 so that a resolver which leaves the word alone yields value type 0, which the
    // conversions treat as unhandled: a read gives no object and a write is dropped.
    std::uint64_t propertyType = 0;
    const std::shared_ptr<klhelper::ISettings> settings = ResolveSettings(key, &propertyType);
    if (!settings)
    {
        return PropertyValue();
    }
    return Conversion::ReadObject(*settings, key, ValueTypeOf(propertyType));
}

void KLUserDefaults::SetObjectForKey(const PropertyValue& object, const std::wstring& key)
{
    std::uint64_t propertyType = 0;
    const std::shared_ptr<klhelper::ISettings> settings = ResolveSettings(key, &propertyType);
    if (!settings)
    {
        return;
    }
    // An object with no reading as the key's type leaves the setting untouched and the caller
    // hears nothing, as with SetInteger on a text key. An undefined object is written as the
    // type's empty value, for example 0 for an integer key.
    if (const std::optional<PropertyValue> value =
            Conversion::ValueFromObject(object, ValueTypeOf(propertyType)))
    {
        settings->SetProperty(key, *value, false, klhelper::ChangedByUser);
    }
}

PropertyValue KLUserDefaults::DefaultObjectForKey(const std::wstring& key)
{
    std::uint64_t propertyType = 0;
    const std::shared_ptr<klhelper::ISettings> settings = ResolveSettings(key, &propertyType);
    if (!settings)
    {
        return PropertyValue();
    }
    return Conversion::ObjectFromValue(settings->GetDefaultValue(key), ValueTypeOf(propertyType));
}

bool KLUserDefaults::IsEnforcedForKey(const std::wstring& key)
{
    const std::shared_ptr<klhelper::ISettings> settings = ResolveSettings(key, nullptr);
    return settings && settings->IsEnforced(key);
}

void KLUserDefaults::RemoveObjectForKey(const std::wstring&) {}

PropertyValue KLUserDefaults::ValueForKeyPath(const std::wstring& keyPath)
{
    const std::wstring prefix = kEnforcedPrefix;
    // compare clamps the range to the path's length, so a path shorter than the nine-character
    // prefix is simply unequal. "enforced.Proxy" asks the handler about "Proxy", while "enforced"
    // without the dot is read as an ordinary key.
    if (keyPath.compare(0, prefix.size(), prefix) == 0)
    {
        return m_enforced->ValueForKeyPath(keyPath.substr(prefix.size()));
    }
    return ObjectForKey(keyPath);
}

std::optional<std::wstring> KLUserDefaults::StringForKey(const std::wstring& key)
{
    const PropertyValue object = ObjectForKey(key);
    // The kind is tested first because boost::get by reference throws on another type. Numbers are
    // not turned into texts here.
    if (object.Kind() != klhelper::PropertyKindString)
    {
        return std::nullopt;
    }
    return boost::get<std::wstring>(object);
}

std::optional<klhelper::ByteArrayTuple> KLUserDefaults::DataForKey(const std::wstring& key)
{
    const PropertyValue object = ObjectForKey(key);
    if (object.Kind() != klhelper::PropertyKindByteArray)
    {
        return std::nullopt;
    }
    return boost::get<klhelper::ByteArrayTuple>(object);
}

std::optional<std::vector<std::wstring>> KLUserDefaults::StringArrayForKey(const std::wstring& key)
{
    const PropertyValue object = ObjectForKey(key);
    // An empty list of another kind still counts as an empty text array, since it has no element
    // of the wrong type. A list of ints with elements gives nothing.
    switch (object.Kind())
    {
        case klhelper::PropertyKindStringVector:
            return boost::get<std::vector<std::wstring>>(object);
        case klhelper::PropertyKindIntVector:
            return boost::get<std::vector<int>>(object).empty()
                       ? std::optional<std::vector<std::wstring>>(std::vector<std::wstring>())
                       : std::nullopt;
        case klhelper::PropertyKindBoolVector:
            return boost::get<std::vector<bool>>(object).empty()
                       ? std::optional<std::vector<std::wstring>>(std::vector<std::wstring>())
                       : std::nullopt;
        case klhelper::PropertyKindByteArrayVector:
            return boost::get<std::vector<klhelper::ByteArrayTuple>>(object).empty()
                       ? std::optional<std::vector<std::wstring>>(std::vector<std::wstring>())
                       : std::nullopt;
        default:
            return std::nullopt;
    }
}

std::int64_t KLUserDefaults::IntegerForKey(const std::wstring& key)
{
    // A missing key and a text setting both give 0, because IntegerOf does not parse texts: a text
    // "42" reads as 0. Callers that must tell missing from zero need ObjectForKey.
    return Conversion::IntegerOf(ObjectForKey(key)).value_or(0);
}

std::uint64_t KLUserDefaults::UnsignedIntegerForKey(const std::wstring& key)
{
    // Keeps the bit pattern, so a stored -1 reads as 18446744073709551615. SetUnsignedInteger
    // makes the opposite cast, which lets large values survive a round trip through a 64-bit key.
    return static_cast<std::uint64_t>(IntegerForKey(key));
}

float KLUserDefaults::FloatForKey(const std::wstring& key)
{
    return static_cast<float>(DoubleForKey(key));
}

double KLUserDefaults::DoubleForKey(const std::wstring& key)
{
    return Conversion::NumberOf(ObjectForKey(key)).value_or(0.0);
}

bool KLUserDefaults::BoolForKey(const std::wstring& key)
{
    // Goes through NumberOf rather than IntegerOf so that 0.5 reads as true. A text setting reads
    // as false even when it says "YES"; texts are interpreted only on writing.
    return Conversion::NumberOf(ObjectForKey(key)).value_or(0.0) != 0.0;
}

void KLUserDefaults::SetInteger(std::int64_t value, const std::wstring& key)
{
    // ValueFromObject fits the number to the key's own type: 3000000000 written to a 32-bit key is
    // stored as -1294967296.
    SetObjectForKey(value, key);
}

void KLUserDefaults::SetUnsignedInteger(std::uint64_t value, const std::wstring& key)
{
    SetObjectForKey(static_cast<std::int64_t>(value), key);
}

void KLUserDefaults::SetFloat(float value, const std::wstring& key)
{
    SetObjectForKey(static_cast<double>(value), key);
}

void KLUserDefaults::SetDouble(double value, const std::wstring& key)
{
    SetObjectForKey(value, key);
}

void KLUserDefaults::SetBool(bool value, const std::wstring& key)
{
    SetObjectForKey(value, key);
}

std::set<std::wstring> KLUserDefaults::KnownProperties() const
{
    std::set<std::wstring> known;
    for (const auto& resolver : SettingsResolver())
    {
        const std::set<std::wstring> keys = resolver->KnownProperies();
        known.insert(keys.begin(), keys.end());
    }
    return known;
}

void KLUserDefaults::RegisterDeferredObservationKeyPaths()
{
    // The qualified call is essential: unqualified, the name would find this method again and
    // recurse without end.
    KLKeyValueObservable::RegisterDeferredObservationKeyPaths();
    m_enforced->RegisterDeferredObservationKeyPaths();
}

std::shared_ptr<boost::signals2::connection> KLUserDefaults::RegisterDefaultForChangeNotifications(
    const std::wstring& key)
{
    if (key.empty())
    {
        return nullptr;
    }
    const std::shared_ptr<klhelper::ISettings> settings = ResolveSettings(key, nullptr);
    if (!settings)
    {
        return nullptr;
    }
    // The new value is ignored and only the key is passed on. As in the enforced handler, the slot
    // keeps a plain this and must be disconnected before the mirror goes away.
    return std::make_shared<boost::signals2::connection>(settings->ConnectValueChanged(
        key, [this](const std::wstring& changedKey, const PropertyValue&)
        { DidChangeValueForKey(changedKey); }));
}
