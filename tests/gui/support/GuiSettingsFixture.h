#pragma once

#include <memory>
#include <string>
#include <vector>

#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace kltest
{

// Fresh process-wide user settings of the interface (with its own keys) in
// a temporary home for one test.
class GuiSettingsFixture
{
public:
    GuiSettingsFixture() : m_settings(klgui::CreateUserSettingsGUI().first)
    {
        klshared::SetUserSettings(m_settings);
    }
    ~GuiSettingsFixture() { klshared::SetUserSettings(nullptr); }

    void Set(const std::wstring& key, const klhelper::PropertyValue& value)
    {
        m_settings->SetProperty(key, value, true, klhelper::ChangedByLogic);
    }
    std::vector<std::wstring> ComplexStatus()
    {
        const auto value = m_settings->GetPropertyValue(L"CGSComplexStatus");
        if (value.Kind() != klhelper::PropertyKindStringVector)
        {
            return {};
        }
        return boost::get<std::vector<std::wstring>>(value);
    }
    klshared::UserSettings& Settings() { return *m_settings; }

private:
    SettingsTestHome m_home;
    std::shared_ptr<klgui::UserSettingsGUI> m_settings;
};

}  // namespace kltest
