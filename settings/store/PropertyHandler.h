#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "settings/store/PropertyEntry.h"
#include "settings/store/SettingsDomain.h"
#include "settings/store/SettingsValueRange.h"

namespace klhelper
{

class SettingsDomainBase;
class SettingsDomainPersistent;
class StorageInterface;

// The engine of a settings object: the registry of keys with their flags and
// signals, and the resolution of a key through the enforced domains, the
// persistent domain and the defaults. Every set goes to the persistent
// domain, which writes it through its storage.
//
// Threads: any thread may read and set. A set holds the key's entry lock
// exclusively around reading the previous value and writing; change signals
// run afterwards in the setting thread, without the lock. Registration
// happens before the object is shared (the registry has no lock). Always
// owned by a shared pointer (see Create).
class PropertyHandler : public std::enable_shared_from_this<PropertyHandler>
{
public:
    using PropertyFunction = std::function<void(
        const std::wstring&, const std::shared_ptr<PropertyEntry>&, const PropertyValue&)>;

    static std::shared_ptr<PropertyHandler> Create(const PropertyFlags& settingsKind);
    virtual ~PropertyHandler();

    void RegisterProperty(const std::wstring& key, const PropertyValue& defaultValue,
                          std::uint32_t attributes, std::uint32_t valueType);
    // The numbers the key may hold: a value read from storage outside them
    // is left there unread, so that the default applies (logged).
    void RegisterValueRange(const std::wstring& key, const SettingsValueRange& range);
    // Whether a value read from storage may be taken for the key: true for a
    // key without a range.
    bool AcceptsStoredValue(const std::wstring& key, const PropertyValue& value) const;
    virtual void SetPropertyFlags(const std::wstring& key, std::uint32_t attributes,
                                  std::uint32_t valueType);
    PropertyFlags GetPropertyFlags(const std::wstring& key) const;
    bool IsPropertyRegistered(const std::wstring& key) const;
    // For an unregistered key a new entry with flags (0, 0) that is not stored.
    std::shared_ptr<PropertyEntry> GetPropertyEntry(const std::wstring& key) const;

    PropertyValue GetPropertyValue(const std::wstring& key) const;
    PropertyValue GetDefaultValue(const std::wstring& key) const;
    PropertyValue GetEnforcedValue(const std::wstring& key) const;
    bool IsEnforced(const std::wstring& key) const;
    bool HasEnforcedDomains() const;

    // The resolved value of that kind; otherwise a logged failure and zero.
    int GetInt(const std::wstring& key) const;
    double GetDouble(const std::wstring& key) const;
    std::wstring GetString(const std::wstring& key) const;
    bool GetBool(const std::wstring& key) const;
    ByteArrayTuple GetByteArrayPtrTuple(const std::wstring& key) const;
    std::int64_t GetInt64(const std::wstring& key) const;

    void SetProperty(const std::wstring& key, const PropertyValue& value, bool doNotPersist,
                     PropertyChangedBy changedBy);
    void SetPropertyValueInStorage(const std::wstring& key, const PropertyValue& value,
                                   const std::shared_ptr<StorageInterface>& storage,
                                   const PropertyFlags& settingsKind, bool doNotPersist,
                                   PropertyChangedBy changedBy);

    boost::signals2::connection ConnectModifySetFunction(const std::wstring& key,
                                                         const ModifySetSlot& slot);
    boost::signals2::connection ConnectValueChanged(const std::wstring& key,
                                                    const ValueChangedSlot& slot);
    boost::signals2::connection ConnectIntChanged(const std::wstring& key,
                                                  const IntChangedSlot& slot);
    boost::signals2::connection ConnectBoolChanged(const std::wstring& key,
                                                   const BoolChangedSlot& slot);
    boost::signals2::connection ConnectStringChanged(const std::wstring& key,
                                                     const StringChangedSlot& slot);
    boost::signals2::connection ConnectFlagChanged(const std::wstring& key,
                                                   const FlagChangedSlot& slot);

    void FirePropertyChanged(const std::wstring& key, const PropertyValue& value);
    // Every registered key in ascending order with its resolved value; with
    // `lock` the entry's lock is held shared during the call (the function
    // must then not set or connect that key).
    void ForEachProperty(const PropertyFunction& function, bool lock) const;
    bool LoadFromStorage(const std::shared_ptr<StorageInterface>& storage,
                         const PropertyFlags& excludeMask);
    void SetStorage(const std::shared_ptr<StorageInterface>& storage);
    std::wstring GetSettingsTypeName() const;

    // Appends a domain to the enforced list. Nothing in this program fills
    // the list; the operation exists for tests of the enforcement rule.
    void AddEnforcedDomain(const std::shared_ptr<ISettingsDomain>& domain);

    std::shared_ptr<ISettingsDomainPersistent> GetPersistentDomain() const;
    std::shared_ptr<ISettingsDomain> GetDefaultDomain() const;

protected:
    explicit PropertyHandler(const PropertyFlags& settingsKind);

private:
    static PropertyValue FirstDefined(const std::vector<std::shared_ptr<ISettingsDomain>>& domains,
                                      std::recursive_mutex& mutex, const std::wstring& key);
    void WritePropertyValue(const std::wstring& key, const PropertyEntry& entry,
                            const PropertyValue& value,
                            const std::shared_ptr<StorageInterface>& storage,
                            const PropertyFlags& settingsKind, bool doNotPersist,
                            PropertyChangedBy changedBy);

    std::map<std::wstring, std::shared_ptr<PropertyEntry>> m_registry;
    // Filled at registration, like the registry; read without a lock.
    std::map<std::wstring, SettingsValueRange> m_ranges;
    mutable std::recursive_mutex m_defaultMutex;
    std::vector<std::shared_ptr<ISettingsDomain>> m_defaultDomains;
    mutable std::recursive_mutex m_enforcedMutex;
    std::vector<std::shared_ptr<ISettingsDomain>> m_enforcedDomains;
    std::shared_ptr<SettingsDomainBase> m_defaultDomain;
    std::shared_ptr<SettingsDomainPersistent> m_persistentDomain;
};

}  // namespace klhelper
