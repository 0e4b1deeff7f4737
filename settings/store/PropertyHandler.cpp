#include "settings/store/PropertyHandler.h"

#include <atomic>

#include <boost/signals2/connection.hpp>

#include "core/logging/Logging.h"
#include "settings/store/SettingsDomainBase.h"
#include "settings/store/SettingsDomainPersistent.h"

namespace klhelper
{
namespace
{
template <typename T>
T TypedValue(const PropertyValue& value, PropertyValueKind kind, const wchar_t* message,
             const std::wstring& key)
{
    if (value.Kind() == kind)
    {
        return boost::get<T>(value);
    }
    if (GetLogLevel() <= LogLevelError)
    {
        Log(LogFormat(message) % key, LogLevelError);
    }
    return T();
}
}  // namespace

std::shared_ptr<PropertyHandler> PropertyHandler::Create(const PropertyFlags& settingsKind)
{
    return std::shared_ptr<PropertyHandler>(new PropertyHandler(settingsKind));
}

PropertyHandler::PropertyHandler(const PropertyFlags& settingsKind)
    : m_defaultDomain(std::make_shared<SettingsDomainBase>(Defaults, "Default Domain", 0,
                                                           SettingsDomainUUID{})),
      m_persistentDomain(std::make_shared<SettingsDomainPersistent>(settingsKind))
{
    m_defaultDomains.push_back(m_defaultDomain);
}

PropertyHandler::~PropertyHandler() = default;

void PropertyHandler::RegisterProperty(const std::wstring& key, const PropertyValue& defaultValue,
                                       std::uint32_t attributes, std::uint32_t valueType)
{
    m_registry[key] = std::make_shared<PropertyEntry>(PropertyFlags(attributes, valueType));
    m_defaultDomain->SetValue(key, defaultValue);
}

void PropertyHandler::RegisterValueRange(const std::wstring& key, const SettingsValueRange& range)
{
    m_ranges[key] = range;
}

bool PropertyHandler::AcceptsStoredValue(const std::wstring& key, const PropertyValue& value) const
{
    const auto found = m_ranges.find(key);
    return found == m_ranges.end() || IsWithinRange(value, found->second);
}

void PropertyHandler::SetPropertyFlags(const std::wstring& key, std::uint32_t attributes,
                                       std::uint32_t valueType)
{
    const auto found = m_registry.find(key);
    if (found != m_registry.end())
    {
        found->second->SetFlags(PropertyFlags(attributes, valueType));
    }
}

PropertyFlags PropertyHandler::GetPropertyFlags(const std::wstring& key) const
{
    const auto found = m_registry.find(key);
    return found == m_registry.end() ? PropertyFlags() : found->second->GetFlags();
}

bool PropertyHandler::IsPropertyRegistered(const std::wstring& key) const
{
    return m_registry.count(key) != 0;
}

std::shared_ptr<PropertyEntry> PropertyHandler::GetPropertyEntry(const std::wstring& key) const
{
    const auto found = m_registry.find(key);
    if (found == m_registry.end())
    {
        return std::make_shared<PropertyEntry>(PropertyFlags());
    }
    return found->second;
}

PropertyValue PropertyHandler::FirstDefined(
    const std::vector<std::shared_ptr<ISettingsDomain>>& domains, std::recursive_mutex& mutex,
    const std::wstring& key)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (const auto& domain : domains)
    {
        PropertyValue value = domain->GetValue(key);
        if (value.Kind() != PropertyKindUndefined)
        {
            return value;
        }
    }
    return PropertyValue();
}

PropertyValue PropertyHandler::GetPropertyValue(const std::wstring& key) const
{
    PropertyValue value = GetEnforcedValue(key);
    if (value.Kind() != PropertyKindUndefined)
    {
        return value;
    }
    value = m_persistentDomain->GetValue(key);
    if (value.Kind() != PropertyKindUndefined)
    {
        return value;
    }
    return GetDefaultValue(key);
}

PropertyValue PropertyHandler::GetDefaultValue(const std::wstring& key) const
{
    return FirstDefined(m_defaultDomains, m_defaultMutex, key);
}

PropertyValue PropertyHandler::GetEnforcedValue(const std::wstring& key) const
{
    return FirstDefined(m_enforcedDomains, m_enforcedMutex, key);
}

bool PropertyHandler::IsEnforced(const std::wstring& key) const
{
    return GetEnforcedValue(key).Kind() != PropertyKindUndefined;
}

bool PropertyHandler::HasEnforcedDomains() const
{
    std::lock_guard<std::recursive_mutex> lock(m_enforcedMutex);
    return !m_enforcedDomains.empty();
}

int PropertyHandler::GetInt(const std::wstring& key) const
{
    return TypedValue<int>(GetPropertyValue(key), PropertyKindInt, L"GetInt failed for %1%", key);
}

double PropertyHandler::GetDouble(const std::wstring& key) const
{
    return TypedValue<double>(GetPropertyValue(key), PropertyKindDouble,
                              L"GetDouble failed for %1%", key);
}

std::wstring PropertyHandler::GetString(const std::wstring& key) const
{
    return TypedValue<std::wstring>(GetPropertyValue(key), PropertyKindString,
                                    L"GetString failed for %1%", key);
}

bool PropertyHandler::GetBool(const std::wstring& key) const
{
    return TypedValue<bool>(GetPropertyValue(key), PropertyKindBool, L"GetBool failed for %1%",
                            key);
}

ByteArrayTuple PropertyHandler::GetByteArrayPtrTuple(const std::wstring& key) const
{
    return TypedValue<ByteArrayTuple>(GetPropertyValue(key), PropertyKindByteArray,
                                      L"GetByteArrayPtrTuple failed for %1%", key);
}

std::int64_t PropertyHandler::GetInt64(const std::wstring& key) const
{
    return TypedValue<std::int64_t>(GetPropertyValue(key), PropertyKindInt64,
                                    L"GetInt64 failed for %1%", key);
}

void PropertyHandler::SetProperty(const std::wstring& key, const PropertyValue& value,
                                  bool doNotPersist, PropertyChangedBy changedBy)
{
    SetPropertyValueInStorage(key, value, m_persistentDomain->GetStorage(),
                              m_persistentDomain->GetSettingsKind(), doNotPersist, changedBy);
}

void PropertyHandler::WritePropertyValue(const std::wstring& key, const PropertyEntry& entry,
                                         const PropertyValue& value,
                                         const std::shared_ptr<StorageInterface>& storage,
                                         const PropertyFlags& settingsKind, bool doNotPersist,
                                         PropertyChangedBy changedBy)
{
    const PropertyFlags flags = entry.GetFlags();
    std::uint32_t defaultCount = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_defaultMutex);
        for (const auto& domain : m_defaultDomains)
        {
            if (domain->GetValue(key).Kind() != PropertyKindUndefined)
            {
                ++defaultCount;
            }
        }
    }
    m_persistentDomain->SetPropInternal(key, flags.attributes, flags.valueType, value,
                                        GetPropertyValue(key), GetDefaultValue(key), doNotPersist,
                                        defaultCount, settingsKind, storage, changedBy);
}

void PropertyHandler::SetPropertyValueInStorage(const std::wstring& key, const PropertyValue& value,
                                                const std::shared_ptr<StorageInterface>& storage,
                                                const PropertyFlags& settingsKind,
                                                bool doNotPersist, PropertyChangedBy changedBy)
{
    if (IsEnforced(key))
    {
        if (GetLogLevel() <= LogLevelError)
        {
            Log(LogFormat(L"PropertyHandler tried to change enforced property '%1%'") % key,
                LogLevelError);
        }
        return;
    }
    const std::shared_ptr<PropertyEntry> entry = GetPropertyEntry(key);
    std::unique_lock<std::shared_mutex> lock(entry->Lock());
    if (entry->HasModifySetSlots())
    {
        lock.unlock();
        // The continuation writes only while the signal is being raised.
        auto valid = std::make_shared<std::atomic<bool>>(true);
        const SetContinuation continuation =
            [this, valid, storage, settingsKind, doNotPersist, changedBy](
                const std::wstring& continuedKey, const PropertyValue& continuedValue)
        {
            if (!valid->load())
            {
                Log(LogFormat(L"PropertyHandler: late set of '%1%' ignored") % continuedKey,
                    LogLevelError);
                return;
            }
            const std::shared_ptr<PropertyEntry> target = GetPropertyEntry(continuedKey);
            WritePropertyValue(continuedKey, *target, continuedValue, storage, settingsKind,
                               doNotPersist, changedBy);
        };
        const std::optional<bool> apply = entry->RaiseModifySet(key, value, continuation);
        valid->store(false);
        if (apply && !*apply)
        {
            return;
        }
        lock.lock();
    }
    const PropertyValue previous = GetPropertyValue(key);
    WritePropertyValue(key, *entry, value, storage, settingsKind, doNotPersist, changedBy);
    lock.unlock();
    FirePropertyChanged(key, previous);
}

boost::signals2::connection PropertyHandler::ConnectModifySetFunction(const std::wstring& key,
                                                                      const ModifySetSlot& slot)
{
    return GetPropertyEntry(key)->ConnectModifySet(slot);
}

boost::signals2::connection PropertyHandler::ConnectValueChanged(const std::wstring& key,
                                                                 const ValueChangedSlot& slot)
{
    return GetPropertyEntry(key)->ConnectValueChanged(slot);
}

boost::signals2::connection PropertyHandler::ConnectIntChanged(const std::wstring& key,
                                                               const IntChangedSlot& slot)
{
    return GetPropertyEntry(key)->ConnectIntChanged(slot);
}

boost::signals2::connection PropertyHandler::ConnectBoolChanged(const std::wstring& key,
                                                                const BoolChangedSlot& slot)
{
    return GetPropertyEntry(key)->ConnectBoolChanged(slot);
}

boost::signals2::connection PropertyHandler::ConnectStringChanged(const std::wstring& key,
                                                                  const StringChangedSlot& slot)
{
    return GetPropertyEntry(key)->ConnectStringChanged(slot);
}

boost::signals2::connection PropertyHandler::ConnectFlagChanged(const std::wstring& key,
                                                                const FlagChangedSlot& slot)
{
    return GetPropertyEntry(key)->ConnectFlagChanged(slot);
}

void PropertyHandler::FirePropertyChanged(const std::wstring& key, const PropertyValue& value)
{
    GetPropertyEntry(key)->RaiseChanged(key, value);
}

void PropertyHandler::ForEachProperty(const PropertyFunction& function, bool lock) const
{
    for (const auto& registered : m_registry)
    {
        const std::shared_ptr<PropertyEntry> entry = registered.second;
        std::shared_lock<std::shared_mutex> guard(entry->Lock(), std::defer_lock);
        if (lock)
        {
            guard.lock();
        }
        function(registered.first, entry, GetPropertyValue(registered.first));
    }
}

bool PropertyHandler::LoadFromStorage(const std::shared_ptr<StorageInterface>& storage,
                                      const PropertyFlags& excludeMask)
{
    const bool loaded =
        m_persistentDomain->LoadFromStorage(storage, excludeMask, shared_from_this());
    m_defaultDomain->ForEachValue([this](const std::wstring& key, const PropertyValue& value)
                                  { FirePropertyChanged(key, value); },
                                  false);
    return loaded;
}

void PropertyHandler::SetStorage(const std::shared_ptr<StorageInterface>& storage)
{
    m_persistentDomain->SetStorage(storage);
}

std::wstring PropertyHandler::GetSettingsTypeName() const
{
    const PropertyFlags kind = m_persistentDomain->GetSettingsKind();
    if (kind == kMachineSettingsKind)
    {
        return L"MachineSettings";
    }
    if (kind == kUserSettingsKind)
    {
        return L"UserSettings";
    }
    return L"UnknownSettings";
}

void PropertyHandler::AddEnforcedDomain(const std::shared_ptr<ISettingsDomain>& domain)
{
    std::lock_guard<std::recursive_mutex> lock(m_enforcedMutex);
    m_enforcedDomains.push_back(domain);
}

std::shared_ptr<ISettingsDomainPersistent> PropertyHandler::GetPersistentDomain() const
{
    return m_persistentDomain;
}

std::shared_ptr<ISettingsDomain> PropertyHandler::GetDefaultDomain() const
{
    return m_defaultDomain;
}

}  // namespace klhelper
