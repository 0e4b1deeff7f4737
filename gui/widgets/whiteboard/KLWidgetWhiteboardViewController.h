#pragma once

#include <array>
#include <memory>
#include <string>

#include <boost/signals2/connection.hpp>

#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardToolConfigViewController.h"

namespace klplatform
{
class ButtonView;
class CheckBoxView;
class ImageView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class KLWidgetWhiteboardMediator;
class KLWidgetWhiteboardToolButton;

// The whiteboard widget's box: the switch "Whiteboard", the eight tool
// buttons ("Cursor", "Pencil", "Marker", "Eraser", "Rectangle", "Ellipse",
// "Text", "Bubble"), "Screenshot" (saves a picture of the screen) and
// "Clear" (clears the overlay), and what the current tool draws with. A
// click on a tool selects it; its right click also opens the tool's
// settings popover. Without drawing allowed the tools and buttons are
// unavailable with the reason.
//
// The desktop shows the current tool as its pressed button and what it
// draws with as pictures (the colour's and border colour's swatches, the
// thickness's line) beside the buttons; the lines below print only.
//
// Printed form, below the box's header: "Whiteboard: on|off", each tool
// button ("Pencil: widget_whiteboard_pencil, selected" on the current one,
// with its menu line "Menu item Pencil settings"), "Button Screenshot",
// "Button Clear", then "Tool: <name>", "Colour: <n>" (or "none"), "Border
// colour: <n>" (rectangle and ellipse), "Thickness: <n>", "Font: <n>, size
// <n>" (text tools) and "View mode: <n>". The verbs: `press <box> Pencil`,
// `press <box> Pencil settings`, `press <box> Whiteboard`.
//
// Threads: the main thread.
class KLWidgetWhiteboardViewController : public WidgetBaseViewController,
                                         public KLWidgetWhiteboardToolConfigDelegate
{
public:
    static constexpr const char* kViewName = "KLWidgetWhiteboardView";
    static constexpr CSize kContentSize{320, 150};
    static constexpr const char* kToggleName = "Whiteboard";
    static constexpr const char* kScreenshotButton = "Screenshot";
    static constexpr const char* kClearButton = "Clear";
    static constexpr std::array<const char*, 8> kToolNames = {
        "Cursor", "Pencil", "Marker", "Eraser", "Rectangle", "Ellipse", "Text", "Bubble"};
    static constexpr const char* kNotEnabledReason = "drawing on the whiteboard is not allowed now";

    KLWidgetWhiteboardViewController(std::weak_ptr<KLWidgetMediator> mediator, bool resizable,
                                     bool expanded);
    ~KLWidgetWhiteboardViewController() override;

    // Set by the mediator from the generator.
    void SetWhiteboardEnabled(bool enabled);
    bool IsWhiteboardEnabled() const { return m_whiteboardEnabled; }
    // Marks the button as the current tool (none for null).
    void UpdateButtonStatesWithButtonToEnable(const KLWidgetWhiteboardToolButton* button);
    void ActivateCursor();
    void ToolButtonActionWithButton(KLWidgetWhiteboardToolButton& button);
    void ToggleWhiteboard();
    void Save();
    void Clear();
    // A right click on a tool button: selects it and opens its settings.
    void ToolButtonRightMouseDown(KLWidgetWhiteboardToolButton& button);
    const std::shared_ptr<KLWidgetWhiteboardToolConfigViewController>& GetToolConfigViewController()
        const
    {
        return m_toolConfigViewController;
    }
    std::shared_ptr<KLWidgetWhiteboardToolButton> GetToolButton(int tool) const;

    // The tool's settings changed: the mediator selects the tool again.
    void UpdatedConfigItem(KLWidgetWhiteboardToolConfigItem& item) override;
    // The lines of the current tool and view mode follow the widget.
    void RefreshToolLines();

protected:
    void BuildContent(klplatform::HeadlessWindow& window) override;

private:
    // Settles the overlay's monitor now and again whenever the shown monitor
    // changes.
    void ObserveShownMonitor();
    std::shared_ptr<KLWidgetWhiteboardMediator> WhiteboardMediator() const;
    void RefreshAvailability();

    std::array<std::shared_ptr<KLWidgetWhiteboardToolButton>, 8> m_toolButtons;
    const std::shared_ptr<klplatform::CheckBoxView> m_toggle;
    const std::shared_ptr<klplatform::ButtonView> m_saveButton;
    const std::shared_ptr<klplatform::ButtonView> m_clearButton;
    const std::shared_ptr<klplatform::TextView> m_toolLine;
    const std::shared_ptr<klplatform::TextView> m_colourLine;
    const std::shared_ptr<klplatform::TextView> m_borderLine;
    const std::shared_ptr<klplatform::TextView> m_thicknessLine;
    const std::shared_ptr<klplatform::TextView> m_fontLine;
    const std::shared_ptr<klplatform::TextView> m_viewModeLine;
    // What the current tool draws with, as the desktop shows it: its colour
    // and border colour as swatches, its line as the thickness's picture.
    const std::shared_ptr<klplatform::ImageView> m_colourSwatch;
    const std::shared_ptr<klplatform::ImageView> m_borderSwatch;
    const std::shared_ptr<klplatform::ImageView> m_thicknessPicture;
    std::shared_ptr<KLWidgetWhiteboardToolConfigViewController> m_toolConfigViewController;
    // "Current_Monitor" followed from the box's build to its end.
    boost::signals2::scoped_connection m_shownMonitor;
    bool m_whiteboardEnabled = false;
};

}  // namespace klgui
