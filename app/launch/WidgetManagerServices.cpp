#include "app/launch/WidgetManagerServices.h"

#include <memory>

#include "gui/client/controller/CClient.h"
#include "gui/client/panel/ClientControlOSX.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/SessionManagerServer.h"
#include "gui/server/SessionWidgetStates.h"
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
    services.widgetState = [](const CServerClientBaseGUI& session, klgui::WidgetType type)
    { return klgui::SessionWidgetStates::Build(session).GetForWidgetType(type); };
    services.firstIncomingSession = []() -> std::shared_ptr<CServerClientBaseGUI>
    { return klgui::SessionManagerServer::GetInstance()->GetFirstServerThreadInfo(); };
    services.incomingPanel = []() -> std::shared_ptr<klgui::IControl>
    { return klgui::CServerControl::GetInstance(); };
    klgui::CWidgetManager::SetServices(std::move(services));
    // The outgoing side's panels read the same widget states.
    klgui::CClientControl::SetWidgetStateSource(
        [](const CServerClientBaseGUI& session, bool onlyWhenSynchronised,
           klgui::CClientControl::WidgetStates& states)
        {
            klgui::SessionWidgetStates record;
            if (!onlyWhenSynchronised)
            {
                record = klgui::SessionWidgetStates::Build(session);
            }
            else if (!record.TryBuild(session))
            {
                return false;
            }
            for (const klgui::WidgetType type :
                 {klgui::kWidgetTypeChat, klgui::kWidgetTypeAudioConference,
                  klgui::kWidgetTypeVideo, klgui::kWidgetTypeBackMonitor,
                  klgui::kWidgetTypeWhiteboard, klgui::kWidgetTypeSessionList,
                  klgui::kWidgetTypeFileShare})
            {
                states[type] = record.GetForWidgetType(type);
            }
            return true;
        });
}

void ResetWidgetManagerServices()
{
    klgui::CWidgetManager::SetServices({});
    klgui::CClientControl::SetWidgetStateSource(nullptr);
}
