#include "gui/contacts/SettingsObserver.h"

#include <string>

#include "gui/client/window/ClientWindowBase.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

std::shared_ptr<SettingsObserver> SettingsObserver::Create(
    std::shared_ptr<klhelper::ISettings> settings)
{
    auto observer = std::make_shared<SettingsObserver>();
    observer->m_settings = settings;
    if (settings)
    {
        observer->m_clientTabs = settings->ConnectBoolChanged(
            klshared::UserSettingsKeys::ClientTabs,
            [](const std::wstring&, bool) { ClientWindowBase::ApplyTabSetting(); });
    }
    return observer;
}

SettingsObserver::~SettingsObserver()
{
    m_clientTabs.disconnect();
}

}  // namespace klgui
