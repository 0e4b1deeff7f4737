#include "gui/widgets/whiteboard/WhiteboardLocalRenderer.h"

#include "core/logging/Logging.h"
#include "gui/widgets/whiteboard/ICommandRenderer.h"

namespace klgui
{

std::shared_ptr<ICommandRenderer> MakeWhiteboardLocalRenderer(KLWidgetWhiteboardMediating* mediator)
{
    // The overlay's command renderer does not speak the generator's
    // interface yet: the overlay shows nothing of the commands.
    static_cast<void>(mediator);
    klhelper::Log(L"CKLWidgetWhiteboardMac: no renderer for the overlay in this build",
                  klhelper::LogLevelWarning);
    return nullptr;
}

}  // namespace klgui
