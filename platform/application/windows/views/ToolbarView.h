#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessView.h"

namespace klplatform
{

// The toolbar of a window: items side by side in their order, laid out to
// the toolbar's width. It prints as one line, "Toolbar: [Close] ~ [A] [B]
// "00:00" _": each segment of a segmented item in brackets, label items'
// texts in quotes, fixed spaces "_" and flexible spaces "~". The items'
// views are its subviews, so clicks and presses reach them, but print only
// inside the toolbar's line. Main thread.
class ToolbarView : public HeadlessView
{
public:
    enum class ItemKind
    {
        Segments,
        Label,
        Space,
        FlexibleSpace,
    };
    struct Item
    {
        ItemKind kind = ItemKind::Space;
        // The item's view (a SegmentedView, a TextFieldView, a spacer's
        // plain view); may be empty for spaces.
        std::shared_ptr<HeadlessView> view;
        double minimumWidth = 0;
        double maximumWidth = 0;
    };

    // An entry of the toolbar's context menu: its title, the action it
    // sends and its tag.
    struct ContextMenuItem
    {
        std::string title;
        std::string action;
        int tag = 0;
        bool hidden = false;
    };

    static constexpr double kItemGap = 8;

    ToolbarView();

    void SetItems(std::vector<Item> items);
    std::vector<Item> GetItems() const;
    // Lays the items out again (after an item changed its sizes).
    void Layout();

    // The platform's menu at first: the three display modes, the small
    // size and the customisation palette.
    std::vector<ContextMenuItem> GetContextMenu() const;
    void SetContextMenu(std::vector<ContextMenuItem> menu);

    void SetFrame(const WindowFrame& frame) override;
    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;
    // Its items as children, in their order, each space a container
    // (`flexible` for a flexible space).
    void Describe(ViewDescription& description) const override;
    void AppendPrintedLines(std::vector<std::pair<std::string, std::string>>& lines) const override;

private:
    std::vector<Item> m_items;
    std::vector<ContextMenuItem> m_contextMenu;
};

}  // namespace klplatform
