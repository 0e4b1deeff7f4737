#include "gui/preferences/properties/PreferencesAccessControlProperty.h"

#include <algorithm>

#include "app/text/TranslateStringID.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

PreferencesAccessControlProperty::PreferencesAccessControlProperty(
    std::shared_ptr<klgui::AccessControlWrapper> accessControl,
    std::shared_ptr<KLUserDefaults> defaults)
    : PreferencesBaseProperty({}, kDefaultPriority, false, std::move(defaults)),
      m_propertyValue(std::move(accessControl)),
      m_originalValue(*m_propertyValue)
{
    for (const std::wstring& key : m_propertyValue->KeysAffectingEnforced())
    {
        ObserveEnforcement(key);
    }
    // Every edit of the record (profile or value) is an edit of this one.
    m_valueToken = m_propertyValue->AddObserver([this](const std::wstring&) { Changed(); });
}

PreferencesAccessControlProperty::~PreferencesAccessControlProperty()
{
    m_propertyValue->RemoveObserver(m_valueToken);
}

void PreferencesAccessControlProperty::Reload()
{
    m_propertyValue->PullAccessControls();
    m_originalValue = *m_propertyValue;
    Changed();
}

void PreferencesAccessControlProperty::Commit()
{
    m_propertyValue->PushAccessControls();
    Reload();
}

bool PreferencesAccessControlProperty::IsModified() const
{
    return !m_propertyValue->IsEqualToAccessControl(m_originalValue);
}

bool PreferencesAccessControlProperty::IsEnforced() const
{
    const auto& keys = m_propertyValue->KeysAffectingEnforced();
    return std::any_of(keys.begin(), keys.end(),
                       [this](const std::wstring& key)
                       { return Defaults().IsEnforcedForKey(key); });
}

std::wstring PreferencesAccessControlButtonText(bool custom)
{
    return TranslateStringID(custom ? L"IDS_ACCESS_CUSTOM_BUTTON" : L"IDS_ACCESS_DETAILS_BUTTON");
}

std::wstring PreferencesAccessControlButtonTooltip(bool custom)
{
    return TranslateStringID(custom ? L"IDS_HELP_ACCESS_CONFIGUREBUTTON"
                                    : L"IDS_HELP_ACCESS_DETAILSBUTTON");
}
