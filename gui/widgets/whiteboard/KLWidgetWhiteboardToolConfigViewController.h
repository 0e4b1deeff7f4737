#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ui/KLViewController.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardToolConfigItem.h"

namespace klgui
{

class DontGrabThisWindow;
class Popover;

// Told about every choice stored in a tool's settings.
class KLWidgetWhiteboardToolConfigDelegate
{
public:
    virtual ~KLWidgetWhiteboardToolConfigDelegate() = default;
    virtual void UpdatedConfigItem(KLWidgetWhiteboardToolConfigItem& item) = 0;
};

// The settings popover of one whiteboard tool: the tool's colours, fonts,
// font sizes, "No fill" and thicknesses from its settings (only those the
// tool offers), and for rectangle and ellipse the note that Control picks
// the border colour. One click on a choice stores it (a colour or "No fill"
// with Control alone held: the border colour), tells the delegate and
// closes the popover. It is a transient popover: a click elsewhere closes
// it too; a partner's screen image leaves its window out.
//
// Printed form (the popover window "Whiteboard tool settings"): one line
// per choice, "Colour <n>", "Font <n>", "Size <n>", "No fill" and
// "Thickness <n>", each with ": selected" on the tool's current choice,
// then the note. The verb: `press <popover> Colour <n>` (with `hold
// control` first for the border colour).
//
// Threads: the main thread.
class KLWidgetWhiteboardToolConfigViewController
    : public klui::KLViewController,
      public std::enable_shared_from_this<KLWidgetWhiteboardToolConfigViewController>
{
public:
    static constexpr const char* kNibName = "KLWidgetWhiteboardToolConfigView";
    static constexpr const char* kTitle = "Whiteboard tool settings";
    static constexpr const char* kNoFillButton = "No fill";
    static constexpr const char* kNoFillPicture = "widget_whiteboard_no_fill";
    static constexpr const char* kBorderColorInfoLabel = "Border colour";
    static constexpr const char* kBorderColorInfo =
        "Hold Control while you choose a colour for the border.";

    static std::shared_ptr<KLWidgetWhiteboardToolConfigViewController> Create(
        std::unique_ptr<KLWidgetWhiteboardToolConfigItem> toolConfigItem);
    ~KLWidgetWhiteboardToolConfigViewController() override;

    KLWidgetWhiteboardToolConfigItem& GetToolConfigItem() const { return *m_toolConfigItem; }
    const std::vector<WhiteboardToolChoice>& GetColorItems() const { return m_colorItems; }
    const std::vector<WhiteboardToolChoice>& GetFontItems() const { return m_fontItems; }
    const std::vector<WhiteboardToolChoice>& GetFontSizeItems() const { return m_fontSizeItems; }
    const std::vector<WhiteboardToolChoice>& GetThicknessItems() const { return m_thicknessItems; }
    bool ShowsBorderColorInfo() const;
    bool ShowsNoFillColorButton() const;

    void SetDelegate(std::weak_ptr<KLWidgetWhiteboardToolConfigDelegate> delegate);

    // Builds the view: the tool's lists side by side, fitted to what the
    // tool offers.
    void AwakeFromNib() override;

    // A click on a choice: stores the number (the colour as the border
    // colour while exactly Control is held), tells the delegate, closes.
    void ChooseColor(int identifier);
    void ChooseFont(int identifier);
    void ChooseFontSize(int identifier);
    void ChooseThickness(int identifier);
    void NoFill();

    // Shows the popover below `anchor` (a tool button) and keeps its window
    // out of the partner's screen image; false when the anchor is in no
    // window.
    bool ShowBelowView(const std::shared_ptr<klplatform::HeadlessView>& anchor);
    void Close();
    // The shown popover; empty once it closed.
    std::shared_ptr<Popover> GetPopover() const { return m_popover.lock(); }

private:
    explicit KLWidgetWhiteboardToolConfigViewController(
        std::unique_ptr<KLWidgetWhiteboardToolConfigItem> toolConfigItem);
    void StoreColor(int identifier);
    void Stored();

    const std::unique_ptr<KLWidgetWhiteboardToolConfigItem> m_toolConfigItem;
    std::vector<WhiteboardToolChoice> m_colorItems;
    std::vector<WhiteboardToolChoice> m_fontItems;
    std::vector<WhiteboardToolChoice> m_fontSizeItems;
    std::vector<WhiteboardToolChoice> m_thicknessItems;
    std::weak_ptr<KLWidgetWhiteboardToolConfigDelegate> m_delegate;
    std::weak_ptr<Popover> m_popover;
    const std::unique_ptr<DontGrabThisWindow> m_dontGrabThisWindow;
};

}  // namespace klgui
