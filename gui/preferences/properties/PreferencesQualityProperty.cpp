#include "gui/preferences/properties/PreferencesQualityProperty.h"

#include "settings/userdefaults/UserDefaultsMirror.h"

PreferencesQualityProperty::PreferencesQualityProperty(std::wstring qualityModeDefaultsKey,
                                                       std::wstring bitsPerPixelDefaultsKey,
                                                       std::wstring compressionDefaultsKey,
                                                       std::wstring useHooksDefaultsKey,
                                                       std::wstring useAeroDefaultsKey,
                                                       std::shared_ptr<KLUserDefaults> defaults)
    : PreferencesBaseProperty({}, kDefaultPriority, false, std::move(defaults)),
      m_qualityModeKey(std::move(qualityModeDefaultsKey)),
      m_bitsPerPixelKey(std::move(bitsPerPixelDefaultsKey)),
      m_compressionKey(std::move(compressionDefaultsKey)),
      m_useHooksKey(std::move(useHooksDefaultsKey)),
      m_useAeroKey(std::move(useAeroDefaultsKey))
{
    // An enforcement change only tells the observers: the value stays.
    for (const std::wstring* key :
         {&m_qualityModeKey, &m_bitsPerPixelKey, &m_compressionKey, &m_useHooksKey, &m_useAeroKey})
    {
        ObserveEnforcement(*key);
    }
}

void PreferencesQualityProperty::Reload()
{
    KLUserDefaults& defaults = Defaults();
    Record read;
    read.QualityMode = static_cast<std::uint32_t>(defaults.IntegerForKey(m_qualityModeKey));
    read.Colors = static_cast<std::uint32_t>(defaults.UnsignedIntegerForKey(m_bitsPerPixelKey));
    read.Compression = static_cast<std::uint32_t>(defaults.UnsignedIntegerForKey(m_compressionKey));
    read.UseAeroGlass = defaults.BoolForKey(m_useAeroKey);
    read.UseHooks = defaults.BoolForKey(m_useHooksKey);
    m_propertyValue = read;
    m_originalValue = read;
    Changed();
}

void PreferencesQualityProperty::Commit()
{
    KLUserDefaults& defaults = Defaults();
    defaults.SetInteger(m_propertyValue.QualityMode, m_qualityModeKey);
    defaults.SetUnsignedInteger(m_propertyValue.Colors, m_bitsPerPixelKey);
    defaults.SetUnsignedInteger(m_propertyValue.Compression, m_compressionKey);
    defaults.SetBool(m_propertyValue.UseAeroGlass, m_useAeroKey);
    defaults.SetBool(m_propertyValue.UseHooks, m_useHooksKey);
    Reload();
}

bool PreferencesQualityProperty::IsModified() const
{
    return m_originalValue != m_propertyValue;
}

bool PreferencesQualityProperty::IsEnforced() const
{
    KLUserDefaults& defaults = Defaults();
    for (const std::wstring* key :
         {&m_qualityModeKey, &m_bitsPerPixelKey, &m_compressionKey, &m_useHooksKey, &m_useAeroKey})
    {
        if (defaults.IsEnforcedForKey(*key))
        {
            return true;
        }
    }
    return false;
}

void PreferencesQualityProperty::SetPropertyValue(const Record& value)
{
    if (value == m_propertyValue)
    {
        return;
    }
    m_propertyValue = value;
    Changed();
}

void PreferencesQualityProperty::SetMode(std::uint32_t mode)
{
    Record changed = m_propertyValue;
    changed.QualityMode = mode;
    SetPropertyValue(changed);
}
