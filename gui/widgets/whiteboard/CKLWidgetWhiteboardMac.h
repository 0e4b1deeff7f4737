#pragma once

#include <memory>
#include <utility>

#include "gui/widgets/IKLWidgetWhiteboard.h"
#include "gui/widgets/MacWidget.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardMediator.h"

namespace klgui
{

// The whiteboard widget (type 128) of this program: a box in the panel
// whose line says that the whiteboard is not available yet. It has no
// tools, so no drawing tool is ever selected. Any thread.
class CKLWidgetWhiteboardMac : public MacWidget<IKLWidgetWhiteboard, KLWidgetWhiteboardMediator>
{
public:
    static constexpr int kResizeMode = 0;

    CKLWidgetWhiteboardMac(std::weak_ptr<IControl> control, bool collapsed)
        : MacWidget(kWidgetTypeWhiteboard, std::move(control), kResizeMode, collapsed)
    {
    }

    int GetToolNumber() const override { return 0; }
};

}  // namespace klgui
