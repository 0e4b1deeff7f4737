#include "platform/application/windows/views/ToolbarView.h"

#include "platform/application/windows/views/ViewDescription.h"

#include <algorithm>

#include "platform/application/windows/views/SegmentedView.h"
#include "platform/application/windows/views/TextFieldView.h"

namespace klplatform
{

ToolbarView::ToolbarView()
    : HeadlessView("Toolbar"),
      m_contextMenu{{"Icon and Text", "changeToolbarDisplayMode:", 1},
                    {"Icon Only", "changeToolbarDisplayMode:", 2},
                    {"Text Only", "changeToolbarDisplayMode:", 3},
                    {"Use Small Size", "toggleUsingSmallToolbarIcons:", 0},
                    {"Customize Toolbar\xe2\x80\xa6", "runToolbarCustomizationPalette:", 0}}
{
}

std::vector<ToolbarView::ContextMenuItem> ToolbarView::GetContextMenu() const
{
    const auto lock = ViewTreeLock();
    return m_contextMenu;
}

void ToolbarView::SetContextMenu(std::vector<ContextMenuItem> menu)
{
    const auto lock = ViewTreeLock();
    m_contextMenu = std::move(menu);
}

void ToolbarView::SetItems(std::vector<Item> items)
{
    for (const auto& subview : GetSubviews())
    {
        subview->RemoveFromSuperview();
    }
    {
        const auto lock = ViewTreeLock();
        m_items = std::move(items);
    }
    for (const auto& item : GetItems())
    {
        if (item.view)
        {
            AddSubview(item.view);
        }
    }
    Layout();
}

std::vector<ToolbarView::Item> ToolbarView::GetItems() const
{
    const auto lock = ViewTreeLock();
    return m_items;
}

void ToolbarView::SetFrame(const WindowFrame& frame)
{
    HeadlessView::SetFrame(frame);
    Layout();
}

void ToolbarView::Layout()
{
    const auto items = GetItems();
    const double available = GetFrame().width - kItemGap * static_cast<double>(items.size() + 1);
    double wanted = 0;
    double shrinkable = 0;
    int flexible = 0;
    for (const auto& item : items)
    {
        if (item.kind == ItemKind::FlexibleSpace)
        {
            ++flexible;
            continue;
        }
        wanted += item.maximumWidth;
        shrinkable += item.maximumWidth - item.minimumWidth;
    }
    // Too narrow: every item gives up the same share of what it may give up.
    const double overflow = std::max(0.0, wanted - available);
    const double share = shrinkable > 0 ? std::min(1.0, overflow / shrinkable) : 0;
    const double leftover = std::max(0.0, available - wanted);
    double x = kItemGap;
    for (const auto& item : items)
    {
        double width = item.kind == ItemKind::FlexibleSpace
                           ? leftover / flexible
                           : item.maximumWidth - share * (item.maximumWidth - item.minimumWidth);
        if (item.view)
        {
            const WindowFrame current = item.view->GetFrame();
            item.view->SetFrameOrigin(x, current.y);
            item.view->SetFrame({x, current.y, width, current.height});
            // A control may take less than it was given.
            width = item.view->GetFrame().width;
        }
        x += width + kItemGap;
    }
}

std::optional<std::pair<std::string, std::string>> ToolbarView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    std::string line;
    for (const auto& item : m_items)
    {
        std::string shown;
        switch (item.kind)
        {
            case ItemKind::Segments:
                if (const auto segments = std::dynamic_pointer_cast<SegmentedView>(item.view))
                {
                    shown = segments->ShownSegments();
                }
                break;
            case ItemKind::Label:
                if (const auto label = std::dynamic_pointer_cast<TextFieldView>(item.view))
                {
                    shown = "\"" + label->GetText() + "\"";
                }
                break;
            case ItemKind::Space:
                shown = "_";
                break;
            case ItemKind::FlexibleSpace:
                shown = "~";
                break;
        }
        if (item.view && item.view->IsHidden())
        {
            continue;
        }
        if (!shown.empty())
        {
            line += (line.empty() ? "" : " ") + shown;
        }
    }
    return std::make_pair(GetKind(), line);
}

void ToolbarView::AppendPrintedLines(std::vector<std::pair<std::string, std::string>>& lines) const
{
    const auto lock = ViewTreeLock();
    if (!IsHidden())
    {
        lines.push_back(*PrintedLine());
    }
}

void ToolbarView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::Toolbar;
    description.axis = StackAxis::Horizontal;
    for (const auto& item : m_items)
    {
        ViewDescription shown;
        if (item.view)
        {
            shown = item.view->DescribeTree();
        }
        if (item.kind == ItemKind::Space || item.kind == ItemKind::FlexibleSpace)
        {
            shown.kind = ViewKind::Container;
            shown.flexible = item.kind == ItemKind::FlexibleSpace;
            shown.children.clear();
        }
        description.children.push_back(std::move(shown));
    }
}

}  // namespace klplatform
