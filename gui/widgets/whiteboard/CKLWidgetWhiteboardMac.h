#pragma once

#include <memory>
#include <utility>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/whiteboard/IKLWidgetWhiteboard.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardMediator.h"

namespace klgui
{

// The whiteboard widget (type 128) of this program: a box in the panel
// whose line says that the whiteboard is not available yet. It has no
// tools yet, so no drawing tool is ever selected. Any thread.
class CKLWidgetWhiteboardMac : public MacWidget<IKLWidgetWhiteboard, KLWidgetWhiteboardMediator>
{
public:
    static constexpr int kResizeMode = 0;

    CKLWidgetWhiteboardMac(std::weak_ptr<IControl> control, bool collapsed)
        : MacWidget(kWidgetTypeWhiteboard, std::move(control), kResizeMode, collapsed)
    {
    }

    // The overlay, its renderer and the save panel are not there yet: the
    // widget logs what it cannot do.
    void ReceivedDrawCommand(const klhelper::BCommand& command) override;
    void SetOverlayEnabled(bool enabled) override;

protected:
    void SaveScreenshot(const ScreenshotPicture& picture) override;
};

}  // namespace klgui
