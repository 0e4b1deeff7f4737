#include "app/launch/WidgetManagerServices.h"

#include <memory>

#include "gui/client/controller/CClient.h"
#include "gui/client/panel/ClientControlOSX.h"
#include "gui/server/IncomingWidgetServices.h"
#include "gui/widgets/manager/CWidgetManager.h"

void InstallWidgetManagerServices()
{
    using klgui::CServerClientBaseGUI;
    klgui::CWidgetManager::Services services;
    services.makeClientPanel =
        [](const std::shared_ptr<CServerClientBaseGUI>& session) -> std::shared_ptr<klgui::IControl>
    {
        const auto client = std::dynamic_pointer_cast<klgui::CClient>(session);
        return client ? klgui::ClientControlOSX::Create(client) : nullptr;
    };
    // The incoming side's part: its sessions by connection-mode mask, their
    // widget states, the first of them and its panel.
    klgui::FillIncomingWidgetServices(services);
    klgui::CWidgetManager::SetServices(std::move(services));
}

void ResetWidgetManagerServices()
{
    klgui::CWidgetManager::SetServices({});
}
