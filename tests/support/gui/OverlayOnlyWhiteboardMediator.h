// The whiteboard's mediator as far as the command renderer reaches it: the
// overlay's view, received points turned into overlay points, and the
// originators by number. For the programs that drive the renderer without
// a session (the drawing fuzz target, its benchmark, the overlay's picture
// helper). Any one thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardMediating.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayView.h"

namespace kltest
{

class OverlayOnlyWhiteboardMediator : public klgui::KLWidgetWhiteboardMediating
{
public:
    // Without `flipHeight` a point stays as received; with it, a point of a
    // picture whose origin is its top left becomes one of the overlay,
    // whose origin is its bottom left.
    explicit OverlayOnlyWhiteboardMediator(
        std::shared_ptr<klgui::KLWidgetWhiteboardOverlayView> view,
        std::optional<double> flipHeight = std::nullopt)
        : m_view(std::move(view)), m_flipHeight(flipHeight)
    {
    }
    int ToolType() const override { return 0; }
    void MouseDown(klgui::WhiteboardPoint) override {}
    void MouseDragged(klgui::WhiteboardPoint) override {}
    void MouseUp(klgui::WhiteboardPoint) override {}
    void KeyDown(const klplatform::KeyInput&) override {}
    void DeactivateTextInput() override {}
    std::shared_ptr<klgui::KLWidgetWhiteboardOverlayView> OverlayView() const override
    {
        return m_view;
    }
    klgui::WhiteboardPoint ConvertPointToMac(CPoint point) const override
    {
        const double y = static_cast<double>(point.y);
        return {static_cast<double>(point.x), m_flipHeight ? *m_flipHeight - y : y};
    }
    std::string ParticipantIdentifierToString(
        const klhelper::ParticipantIdentifier& participant) const override
    {
        return std::to_string(participant.ToInt64());
    }

private:
    std::shared_ptr<klgui::KLWidgetWhiteboardOverlayView> m_view;
    std::optional<double> m_flipHeight;
};

}  // namespace kltest
