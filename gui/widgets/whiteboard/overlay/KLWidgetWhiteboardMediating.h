#pragma once

#include <memory>
#include <string>

#include "core/identity/ParticipantIdentifier.h"
#include "core/system/CPoint.h"
#include "gui/widgets/whiteboard/overlay/WhiteboardShapes.h"

namespace klplatform
{
struct KeyInput;
}

namespace klgui
{

class KLWidgetWhiteboardOverlayView;

// The whiteboard mediator as the overlay window and the command renderer
// reach it: the current tool, the local participant's input on the
// overlay, and the overlay's view with the conversion of whiteboard
// coordinates. Main thread.
class KLWidgetWhiteboardMediating
{
public:
    virtual ~KLWidgetWhiteboardMediating() = default;

    // The current tool (6 text, 7 text bubble take the keyboard).
    virtual int ToolType() const = 0;
    // The mouse on the overlay, in points of the window from its bottom
    // left.
    virtual void MouseDown(WhiteboardPoint point) = 0;
    virtual void MouseDragged(WhiteboardPoint point) = 0;
    virtual void MouseUp(WhiteboardPoint point) = 0;
    virtual void KeyDown(const klplatform::KeyInput& key) = 0;
    virtual void DeactivateTextInput() = 0;

    // The view the renderer draws on; empty while the overlay is closed.
    virtual std::shared_ptr<KLWidgetWhiteboardOverlayView> OverlayView() const = 0;
    // A point in whiteboard coordinates (the shown desktop's pixels) as a
    // point of the overlay.
    virtual WhiteboardPoint ConvertPointToMac(CPoint point) const = 0;
    // The originator of a command as the text that keeps its shapes apart.
    virtual std::string ParticipantIdentifierToString(
        const klhelper::ParticipantIdentifier& participant) const = 0;
};

}  // namespace klgui
