#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/bytes/PropertyValue.h"
#include "settings/store/PropertyFlags.h"

namespace klhelper
{

class PropertyHandler;
class StorageInterface;

enum SettingsDomainType : int
{
    Defaults = 0,
    Persistent = 1,
    Enforced = 2
};

using SettingsDomainUUID = std::array<std::uint8_t, 16>;

// One layer of settings values: key to value, with a name, an identifier, a
// type and a priority (shown only; the property handler's lists fix the
// order in which domains answer). Each domain guards its values itself.
class ISettingsDomain
{
public:
    using ValueFunction = std::function<void(const std::wstring&, const PropertyValue&)>;
    using KeyFilter = std::function<bool(const std::wstring&)>;

    virtual ~ISettingsDomain() = default;
    virtual void SetValue(const std::wstring& key, const PropertyValue& value) = 0;
    // The key's value, or the undefined value.
    virtual PropertyValue GetValue(const std::wstring& key) const = 0;
    virtual std::string GetName() const = 0;
    virtual SettingsDomainType GetType() const = 0;
    virtual std::uint32_t GetPriority() const = 0;
    virtual SettingsDomainUUID GetUUID() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual std::wstring Dump(bool withValues, const KeyFilter& filter) const = 0;
    // Every key in ascending order, with copies; the values' mutex is held
    // throughout only when `lock` is set.
    virtual void ForEachValue(const ValueFunction& function, bool lock) const = 0;
};

// The domain that loads from and writes to a storage.
class ISettingsDomainPersistent : public virtual ISettingsDomain
{
public:
    // The write of one set; see SettingsDomainPersistent.
    virtual void SetPropInternal(const std::wstring& key, std::uint32_t attributes,
                                 std::uint32_t valueType, const PropertyValue& newValue,
                                 const PropertyValue& currentValue,
                                 const PropertyValue& defaultValue, bool doNotPersist,
                                 std::uint32_t defaultCount, const PropertyFlags& settingsKind,
                                 const std::shared_ptr<StorageInterface>& storage,
                                 PropertyChangedBy changedBy) = 0;
    virtual bool LoadFromStorage(const std::shared_ptr<StorageInterface>& storage,
                                 const PropertyFlags& excludeMask,
                                 const std::shared_ptr<PropertyHandler>& handler) = 0;
    virtual void SetStorage(const std::shared_ptr<StorageInterface>& storage) = 0;
    virtual std::shared_ptr<StorageInterface> GetStorage() const = 0;
    virtual PropertyFlags GetSettingsKind() const = 0;
    virtual PropertyChangedBy GetChangedBy(const std::wstring& key) const = 0;
    virtual void SetChangedBy(const std::wstring& key, PropertyChangedBy changedBy) = 0;
};

}  // namespace klhelper
