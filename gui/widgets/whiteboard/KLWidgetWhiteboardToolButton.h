#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{

// The button of one whiteboard tool: its tool's picture, its tool number
// and whether the overlay lets clicks through while its tool is selected
// (the cursor: clicks reach the windows below; drawing tools: the overlay
// takes them). A click selects the tool (the action); a right click also
// selects it and asks for the tool's settings (the right-click handler).
// The right click is the button's own menu entry "<name> settings"; the
// cursor has none, as it has nothing to set.
//
// Printed form: "<name>: <picture>" with ", selected" while it is the
// current tool. The verbs: `press <window> <name>` (a click), `press
// <window> <name> settings` (a right click).
//
// Threads: the main thread.
class KLWidgetWhiteboardToolButton : public klplatform::ImageButtonView
{
public:
    using RightMouseDownHandler = std::function<void(KLWidgetWhiteboardToolButton&)>;

    KLWidgetWhiteboardToolButton(std::string name, int toolType);

    int GetToolType() const;
    // Also sets whether overlay clicks pass: no for tools 1 to 7, yes for
    // -1, 0, 8 and 9; other numbers leave it.
    void SetToolType(int toolType);
    bool IsMouseOver() const;
    void SetMouseOver(bool mouseOver);
    bool GetOverlayWindowShouldIgnoreMouseEvents() const;
    void SetOverlayWindowShouldIgnoreMouseEvents(bool ignore);
    bool IsSelected() const;
    void SetSelected(bool selected);

    // No for -1, 0, 8 and 9 (nothing to set), yes otherwise.
    bool ShouldShowMouseOverImage() const;
    // The tool's picture ("widget_whiteboard_pencil"); empty for a number
    // that is no tool.
    std::string NamedImageString() const;
    // The title of the right-click entry.
    std::string SettingsTitle() const;

    void SetRightMouseDownHandler(RightMouseDownHandler handler);
    // What a right click does: tells the handler (after the click's action,
    // which selects the tool).
    void RightMouseDown();

    void MouseEntered() override;
    void MouseExited() override;

    // The desktop view draws the selected tool's button down.
    void Describe(klplatform::ViewDescription& description) const override;

protected:
    std::string PrintedValue() const override;

private:
    void RefreshPictureAndMenu();

    int m_toolType;
    bool m_mouseOver = false;
    bool m_overlayWindowShouldIgnoreMouseEvents = true;
    bool m_selected = false;
    RightMouseDownHandler m_rightMouseDown;
};

}  // namespace klgui
