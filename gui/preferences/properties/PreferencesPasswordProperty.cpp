#include "gui/preferences/properties/PreferencesPasswordProperty.h"

#include "gui/preferences/SRPPasswordWrapper.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

PreferencesPasswordProperty::PreferencesPasswordProperty(std::wstring defaultsKey,
                                                         std::wstring identifier,
                                                         std::shared_ptr<KLUserDefaults> defaults)
    : PreferencesBaseProperty(std::move(identifier), kPriority, false, std::move(defaults)),
      m_defaultsKey(std::move(defaultsKey))
{
    ObserveEnforcement(m_defaultsKey);
}

void PreferencesPasswordProperty::SetValue(std::wstring value)
{
    m_value = std::move(value);
    Changed();
}

void PreferencesPasswordProperty::SetValueConfirm(std::wstring value)
{
    m_valueConfirm = std::move(value);
    Changed();
}

void PreferencesPasswordProperty::ResetTo(const std::wstring& text)
{
    m_value = text;
    m_valueConfirm = text;
    m_originalValue = text;
    m_originalValueConfirm = text;
    Changed();
}

void PreferencesPasswordProperty::Reload()
{
    ResetTo(Defaults().StringForKey(m_defaultsKey).value_or(std::wstring()));
}

void PreferencesPasswordProperty::Commit()
{
    Defaults().SetObjectForKey(klhelper::PropertyValue(m_value), m_defaultsKey);
    Reload();
}

bool PreferencesPasswordProperty::IsModified() const
{
    return m_originalValue != m_value || m_originalValueConfirm != m_valueConfirm;
}

bool PreferencesPasswordProperty::IsEnforced() const
{
    return Defaults().Enforced().IsEnforcedForKey(m_defaultsKey);
}

std::wstring PreferencesPasswordProperty::Description() const
{
    return PreferencesBaseProperty::Description() + L" '" + m_defaultsKey + L"'";
}

void SRPPreferencesPasswordProperty::Reload()
{
    const auto record = Defaults().DataForKey(DefaultsKey());
    ResetTo(record && !record->Empty() ? SRPPasswordWrapper::kStoredPasswordPlaceholder
                                       : std::wstring());
}

void SRPPreferencesPasswordProperty::Commit()
{
    SRPPasswordWrapper::StoreSRPPassword(Value(), DefaultsKey());
    Reload();
}
