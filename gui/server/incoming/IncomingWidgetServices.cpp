#include "gui/server/incoming/IncomingWidgetServices.h"

#include "gui/server/CServerControl.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/SessionManagerServer.h"
#include "gui/server/SessionWidgetStates.h"
#include "gui/widgets/base/IKLWidget.h"

namespace klgui
{

void FillIncomingWidgetServices(CWidgetManager::Services& services)
{
    services.attachIncomingSessions = [](const std::shared_ptr<IKLWidget>& widget, int mask,
                                         const std::weak_ptr<CServerClientBaseGUI>& replaced)
    { SessionManagerServer::GetInstance()->AttachWidget(widget, mask, replaced); };
    services.widgetState = [](const CServerClientBaseGUI& session, WidgetType type)
    { return SessionWidgetStates::Build(session).GetForWidgetType(type); };
    services.firstIncomingSession = []() -> std::shared_ptr<CServerClientBaseGUI>
    {
        const auto manager = SessionManagerServer::Peek();
        return manager ? manager->GetFirstServerThreadInfo() : nullptr;
    };
    services.incomingPanel = []() -> std::shared_ptr<IControl>
    { return CServerControl::GetInstance(); };
}

}  // namespace klgui
