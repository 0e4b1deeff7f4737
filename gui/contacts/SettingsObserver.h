#pragma once

#include <memory>

#include "settings/store/ISettings.h"

namespace klgui
{

// Observes the contact-list item settings of the settings object.
class SettingsObserver
{
public:
    static std::shared_ptr<SettingsObserver> Create(std::shared_ptr<klhelper::ISettings> settings)
    {
        auto observer = std::make_shared<SettingsObserver>();
        observer->m_settings = settings;
        return observer;
    }

private:
    std::weak_ptr<klhelper::ISettings> m_settings;
};

}  // namespace klgui
