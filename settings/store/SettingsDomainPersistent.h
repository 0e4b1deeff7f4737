#pragma once

#include "settings/store/SettingsDomainBase.h"

namespace klhelper
{

// The persistent domain of a property handler: values loaded from the
// storage and values set since, and the storage to which sets are written.
//
// Which keys a load takes and which sets reach the storage depends on the
// key's attribute word, the settings kind and the product edition (see
// ShouldLoadKey and IsEditionWritePermitted). In editions without a storage
// filter (this program's support edition among them) every key of the
// settings kind is loaded and saved.
//
// SetPropInternal runs under the caller's exclusive entry lock; sets of
// different keys may reach the storage concurrently.
class SettingsDomainPersistent : public SettingsDomainBase, public ISettingsDomainPersistent
{
public:
    explicit SettingsDomainPersistent(const PropertyFlags& settingsKind);
    ~SettingsDomainPersistent() override;

    void SetPropInternal(const std::wstring& key, std::uint32_t attributes, std::uint32_t valueType,
                         const PropertyValue& newValue, const PropertyValue& currentValue,
                         const PropertyValue& defaultValue, bool doNotPersist,
                         std::uint32_t defaultCount, const PropertyFlags& settingsKind,
                         const std::shared_ptr<StorageInterface>& storage,
                         PropertyChangedBy changedBy) override;
    bool LoadFromStorage(const std::shared_ptr<StorageInterface>& storage,
                         const PropertyFlags& excludeMask,
                         const std::shared_ptr<PropertyHandler>& handler) override;
    void SetStorage(const std::shared_ptr<StorageInterface>& storage) override;
    std::shared_ptr<StorageInterface> GetStorage() const override;
    PropertyFlags GetSettingsKind() const override { return m_settingsKind; }
    PropertyChangedBy GetChangedBy(const std::wstring& key) const override;
    void SetChangedBy(const std::wstring& key, PropertyChangedBy changedBy) override;
    std::wstring Dump(bool withValues, const KeyFilter& filter) const override;

    // The load rule: the key carries every bit of the kind, lacks 0x40, passes
    // the edition's filter and is not excluded by the mask.
    static bool ShouldLoadKey(const PropertyFlags& keyFlags, const PropertyFlags& settingsKind,
                              const PropertyFlags& excludeMask);
    // The edition's filter of loads: customised modules need 0x100 or 0x2000,
    // the meeting-join modules 0x1000 or 0x2000, module 21 needs 0x800 and
    // module 26 0x4000; other editions take every key.
    static bool EditionAllowsLoad(std::uint32_t attributes);
    // The edition's filter of writes: as for loads, except that 0x2000 alone
    // permits a write only when the storage already holds the key.
    static bool IsEditionWritePermitted(std::uint32_t attributes, StorageInterface& storage,
                                        const std::wstring& key);

private:
    bool ShouldSaveToStorage(const std::wstring& key, const PropertyFlags& keyFlags,
                             const PropertyValue& newValue, const PropertyValue& currentValue,
                             bool doNotPersist, std::uint32_t defaultCount,
                             const PropertyFlags& settingsKind, StorageInterface& storage) const;
    bool ShouldDeleteFromStorage(const std::wstring& key, const PropertyFlags& keyFlags,
                                 const PropertyValue& newValue, const PropertyValue& defaultValue,
                                 std::uint32_t defaultCount, StorageInterface& storage) const;

    PropertyFlags m_settingsKind;
    std::shared_ptr<StorageInterface> m_storage;
    mutable std::recursive_mutex m_changedByMutex;
    std::map<std::wstring, PropertyChangedBy> m_changedBy;
};

}  // namespace klhelper
