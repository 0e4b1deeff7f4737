#pragma once

#include <memory>
#include <string>

#include "gui/mainwindow/dialogs/AccessControlWrapper.h"
#include "gui/preferences/properties/PreferencesBaseProperty.h"

// An access-control record edited through its wrapper; the value read is
// a copy of the wrapper. Enforced when any key the wrapper names is (none
// named: never). Main thread.
class PreferencesAccessControlProperty : public PreferencesBaseProperty
{
public:
    explicit PreferencesAccessControlProperty(
        std::shared_ptr<klgui::AccessControlWrapper> accessControl,
        std::shared_ptr<KLUserDefaults> defaults = nullptr);
    ~PreferencesAccessControlProperty() override;

    // The wrapper loads the stored record; the copy becomes the value read.
    void Reload() override;
    // The wrapper stores its record and profile, then reads again.
    void Commit() override;
    bool IsModified() const override;
    bool IsEnforced() const override;

    const std::shared_ptr<klgui::AccessControlWrapper>& PropertyValue() const
    {
        return m_propertyValue;
    }
    const klgui::AccessControlWrapper& OriginalValue() const { return m_originalValue; }

private:
    std::shared_ptr<klgui::AccessControlWrapper> m_propertyValue;
    klgui::AccessControlWrapper m_originalValue;
    klgui::AccessControlWrapper::ObserverToken m_valueToken = 0;
};

// The title and the tool tip of a page's access-control button: Configure
// for a custom record, Details otherwise.
std::wstring PreferencesAccessControlButtonText(bool custom);
std::wstring PreferencesAccessControlButtonTooltip(bool custom);
