#include "gui/widgets/whiteboard/WhiteboardLocalRenderer.h"

#include "gui/widgets/whiteboard/render/CommandRendererOSX.h"

namespace klgui
{

std::shared_ptr<ICommandRenderer> MakeWhiteboardLocalRenderer(KLWidgetWhiteboardMediating* mediator)
{
    if (!mediator)
    {
        return nullptr;
    }
    return std::make_shared<CommandRendererOSX>(mediator);
}

}  // namespace klgui
