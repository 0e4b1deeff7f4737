#include "gui/preferences/properties/PreferencesBaseProperty.h"

#include "settings/userdefaults/UserDefaultsMirror.h"

PreferencesBaseProperty::PreferencesBaseProperty(std::wstring identifier, int priority,
                                                 bool needsRestart,
                                                 std::shared_ptr<KLUserDefaults> defaults)
    : m_identifier(std::move(identifier)),
      m_priority(priority),
      m_needsRestart(needsRestart),
      m_defaults(defaults ? std::move(defaults) : KLUserDefaults::GetKLUserDefaults())
{
}

std::wstring PreferencesBaseProperty::Description() const
{
    return L"PreferencesBaseProperty '" + m_identifier + L"'";
}
