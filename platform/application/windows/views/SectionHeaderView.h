#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/application/windows/views/NamedValueView.h"

namespace klplatform
{

// The header of one section of a panel (a side-panel widget's box): its
// title, whether the section is expanded or collapsed (the header alone),
// hidden, or flashing to draw the eye; a Collapse button (Expand while
// collapsed) and, when it has a close handler, a Close button. It prints as
// "Header: <title> (expanded|collapsed[, hidden][, flashing])".
//
// A press of Collapse or Expand (its title, or a click in a desktop view)
// changes the state and then tells the expand handler the new one; a press
// of Close runs the close handler, which decides. A desktop view drags the
// header of a docked window to move the section within its panel
// (HeadlessWindow::Drop). Main thread for changes; the handlers run
// without the tree lock and may change the window.
class SectionHeaderView : public NamedValueView
{
public:
    using ExpandHandler = std::function<void(bool expanded)>;
    using CloseHandler = std::function<void()>;

    // The titles the buttons print and are pressed by.
    static constexpr const char* kCollapse = "Collapse";
    static constexpr const char* kExpand = "Expand";
    static constexpr const char* kClose = "Close";
    // The catalogue's pictures of the buttons, the colours of the title
    // (the flash colour while flashing) and of the section's background.
    static constexpr const char* kCollapsePictureName = "widget_header_collapse";
    static constexpr const char* kExpandPictureName = "widget_header_expand";
    static constexpr const char* kClosePictureName = "widget_header_close";
    static constexpr const char* kFlashColour = "KLColorWidgetHeaderFlashColor";
    static constexpr const char* kTextColour = "KLColorWidgetHeaderTextDefaultColor";
    static constexpr const char* kBackgroundColour = "KLColorWidgetDefaultBackgroundColor";
    // The margins a desktop view keeps around a docked window's views
    // below its header, in points: a window that fills its section lays
    // its views out inside them.
    static constexpr double kBodySideInset = 10;
    static constexpr double kBodyTopInset = 6;
    static constexpr double kBodyBottomInset = 8;

    explicit SectionHeaderView(std::string title = "");

    std::string GetTitle() const;
    void SetTitle(std::string title);
    bool IsExpanded() const;
    void SetExpanded(bool expanded);
    // The section is hidden in its panel (the header says so; the panel
    // leaves the section out of its drawing).
    bool IsSectionHidden() const;
    void SetSectionHidden(bool hidden);
    bool IsFlashing() const;
    void SetFlashing(bool flashing);
    void SetExpandHandler(ExpandHandler handler);
    // Without a close handler the header has no Close button.
    void SetCloseHandler(CloseHandler handler);

    // Collapse when expanded, Expand when collapsed; false when disabled.
    bool PressToggle();
    // False when there is no close handler or the header is disabled.
    bool PressClose();

    void Describe(ViewDescription& description) const override;
    // Press with index 0 (the toggle) or 1 (Close).
    bool Act(const ViewAction& action) override;
    bool PressShown(const std::string& text, PressBy by) override;
    std::vector<std::string> PressableTexts() const override;

protected:
    std::string PrintedValue() const override;

private:
    std::string m_title;
    bool m_expanded = true;
    bool m_sectionHidden = false;
    bool m_flashing = false;
    ExpandHandler m_expandHandler;
    CloseHandler m_closeHandler;
};

}  // namespace klplatform
