#include "gui/widgets/video/VideoWidgetRegistration.h"

#include <memory>
#include <set>
#include <utility>

#include "gui/widgets/WidgetManagerStandIn.h"
#include "gui/widgets/video/VideoWidgetStandIn.h"

namespace klgui
{

void InstallVideoWidgetStandIn(CWidgetManagerStandIn& manager)
{
    // A creator before this one that makes every type goes on doing so.
    std::set<int> types = manager.GetClientWidgetTypes();
    if (!manager.CanCreateClientWidgets() || !types.empty())
    {
        types.insert(CWidgetManagerStandIn::kVideoWidget);
    }
    manager.SetClientWidgetCreator(
        [before = manager.GetClientWidgetCreator()](
            int type, std::uint32_t sessionID) -> std::shared_ptr<IManagedWidget>
        {
            if (type == CWidgetManagerStandIn::kVideoWidget)
            {
                return VideoWidgetStandIn::Create(sessionID);
            }
            return before ? before(type, sessionID) : nullptr;
        },
        std::move(types));
    manager.SetPanelWidgetCreator(
        [before = manager.GetPanelWidgetCreator()](
            const CWidgetManagerStandIn::PanelWidgetRequest& request)
            -> std::shared_ptr<IManagedWidget>
        {
            if (request.type == CWidgetManagerStandIn::kVideoWidget)
            {
                return VideoWidgetStandIn::Create(request.sessionID);
            }
            return before ? before(request) : nullptr;
        });
}

}  // namespace klgui
