#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardMediating.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayView.h"
#include "platform/application/windows/input/WindowInput.h"

namespace kltest
{

// The whiteboard mediator as the renderer and the overlay window see it:
// a view of its own (or one given), whiteboard points shifted by an
// offset, participants as "<high>.<low>", and every input it got as a
// line ("down 10,20", "key a", "deactivate").
class FakeWhiteboardMediating : public klgui::KLWidgetWhiteboardMediating
{
public:
    explicit FakeWhiteboardMediating(
        std::shared_ptr<klgui::KLWidgetWhiteboardOverlayView> view =
            std::make_shared<klgui::KLWidgetWhiteboardOverlayView>(200, 100))
        : view(std::move(view))
    {
    }

    int ToolType() const override { return toolType; }
    void MouseDown(klgui::WhiteboardPoint point) override { Record("down", point); }
    void MouseDragged(klgui::WhiteboardPoint point) override { Record("drag", point); }
    void MouseUp(klgui::WhiteboardPoint point) override { Record("up", point); }
    void KeyDown(const klplatform::KeyInput& key) override
    {
        input.push_back("key " + key.characters);
    }
    void DeactivateTextInput() override { input.emplace_back("deactivate"); }

    std::shared_ptr<klgui::KLWidgetWhiteboardOverlayView> OverlayView() const override
    {
        return view;
    }
    klgui::WhiteboardPoint ConvertPointToMac(CPoint point) const override
    {
        return {static_cast<double>(point.x) + offsetX, static_cast<double>(point.y) + offsetY};
    }
    std::string ParticipantIdentifierToString(
        const klhelper::ParticipantIdentifier& participant) const override
    {
        return std::to_string(participant.GetHigh()) + "." + std::to_string(participant.GetLow());
    }

    std::shared_ptr<klgui::KLWidgetWhiteboardOverlayView> view;
    int toolType = 1;
    double offsetX = 0;
    double offsetY = 0;
    std::vector<std::string> input;

private:
    void Record(const char* what, klgui::WhiteboardPoint point)
    {
        input.push_back(std::string(what) + " " + std::to_string(static_cast<int>(point.x)) + "," +
                        std::to_string(static_cast<int>(point.y)));
    }
};

}  // namespace kltest
