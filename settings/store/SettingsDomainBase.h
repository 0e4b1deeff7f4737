#pragma once

#include <map>
#include <mutex>

#include "settings/store/SettingsDomain.h"

namespace klhelper
{

// A domain of values in memory: the Default Domain of every property handler
// and the base of the persistent domain.
class SettingsDomainBase : public virtual ISettingsDomain
{
public:
    SettingsDomainBase(SettingsDomainType type, std::string name, std::uint32_t priority,
                       const SettingsDomainUUID& uuid);
    ~SettingsDomainBase() override;

    void SetValue(const std::wstring& key, const PropertyValue& value) override;
    PropertyValue GetValue(const std::wstring& key) const override;
    std::string GetName() const override { return m_name; }
    SettingsDomainType GetType() const override { return m_type; }
    std::uint32_t GetPriority() const override { return m_priority; }
    SettingsDomainUUID GetUUID() const override { return m_uuid; }
    bool IsEmpty() const override;
    std::wstring Dump(bool withValues, const KeyFilter& filter) const override;
    void ForEachValue(const ValueFunction& function, bool lock) const override;

    // A value as the dump writes it.
    static std::wstring ValueToDumpText(const PropertyValue& value);

private:
    mutable std::recursive_mutex m_mutex;
    std::map<std::wstring, PropertyValue> m_values;
    std::string m_name;
    SettingsDomainUUID m_uuid;
    SettingsDomainType m_type;
    std::uint32_t m_priority;
};

}  // namespace klhelper
