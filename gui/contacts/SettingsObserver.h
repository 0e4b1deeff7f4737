#pragma once

#include <memory>

#include <boost/signals2/connection.hpp>

#include "settings/store/ISettings.h"

namespace klgui
{

// Observes the contact-list item settings of the settings object, and
// "ClientTabs", whose change brings the remote-control windows' tab modes
// in line (on the thread that changed the setting; the window registry
// guards itself).
class SettingsObserver
{
public:
    static std::shared_ptr<SettingsObserver> Create(std::shared_ptr<klhelper::ISettings> settings);
    ~SettingsObserver();

private:
    std::weak_ptr<klhelper::ISettings> m_settings;
    boost::signals2::connection m_clientTabs;
};

}  // namespace klgui
