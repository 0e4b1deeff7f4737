#include "platform/application/windows/views/ContainerViews.h"

#include <algorithm>
#include <utility>

namespace klplatform
{

StackView::StackView(StackAxis axis, double spacing, std::string name)
    : HeadlessView("Stack", std::move(name)), m_axis(axis), m_spacing(spacing)
{
}

void StackView::AddArranged(const std::shared_ptr<HeadlessView>& view, ViewAlignment alignment,
                            bool takesRoomLeft)
{
    {
        const auto lock = ViewTreeLock();
        m_alignments[view.get()] = alignment;
        if (takesRoomLeft)
        {
            m_takingRoomLeft.insert(view.get());
        }
    }
    AddSubview(view);
}

void StackView::SetSpacing(double spacing)
{
    {
        const auto lock = ViewTreeLock();
        m_spacing = spacing;
    }
    StateChanged();
}

void StackView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::Stack;
    description.axis = m_axis;
    description.spacing = m_spacing;
    for (const auto& subview : GetSubviews())
    {
        ViewDescription child = subview->DescribeTree();
        // A stacked view has no frame of its own: the stack places it.
        child.frame.reset();
        if (const auto found = m_alignments.find(subview.get()); found != m_alignments.end())
        {
            child.alignment = found->second;
        }
        child.flexible = child.flexible || m_takingRoomLeft.count(subview.get()) != 0;
        description.children.push_back(std::move(child));
    }
}

SplitView::SplitView(StackAxis axis, std::string name)
    : HeadlessView("Split", std::move(name)), m_axis(axis)
{
}

void SplitView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::Split;
    description.axis = m_axis;
    description.minimumLeading = m_minimumLeading;
    description.minimumTrailing = m_minimumTrailing;
}

void SplitView::SetPaneMinimums(double leading, double trailing)
{
    m_minimumLeading = std::max(0.0, leading);
    m_minimumTrailing = std::max(0.0, trailing);
    StateChanged();
}

double SplitView::ConstrainDivider(double proposed, double extent) const
{
    const double highest = std::max(m_minimumLeading, extent - m_minimumTrailing);
    return std::clamp(proposed, m_minimumLeading, highest);
}

ScrollAreaView::ScrollAreaView(std::string name) : HeadlessView("Scroll", std::move(name)) {}

void ScrollAreaView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::Scroll;
}

TabView::TabView(std::string name) : HeadlessView("Tabs", std::move(name)) {}

void TabView::AddTab(std::string title, const std::shared_ptr<HeadlessView>& view)
{
    {
        const auto lock = ViewTreeLock();
        m_titles.push_back(std::move(title));
        if (m_chosen < 0)
        {
            m_chosen = 0;
        }
    }
    AddSubview(view);
}

int TabView::GetChosenTab() const
{
    const auto lock = ViewTreeLock();
    return m_chosen;
}

void TabView::ChooseTab(int tab)
{
    ChoiceHandler handler;
    {
        const auto lock = ViewTreeLock();
        if (tab < 0 || tab >= static_cast<int>(m_titles.size()) || tab == m_chosen)
        {
            return;
        }
        m_chosen = tab;
        handler = m_handler;
    }
    StateChanged();
    if (handler)
    {
        handler(tab);
    }
}

void TabView::SetChoiceHandler(ChoiceHandler handler)
{
    const auto lock = ViewTreeLock();
    m_handler = std::move(handler);
}

void TabView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::Tabs;
    for (const auto& title : m_titles)
    {
        ViewItem item;
        item.title = title;
        description.items.push_back(std::move(item));
    }
    description.selected = m_chosen;
}

bool TabView::Act(const ViewAction& action)
{
    if (action.kind != ViewAction::Kind::ShowTab || action.index < 0 ||
        action.index >= static_cast<int>(m_titles.size()))
    {
        return false;
    }
    ChooseTab(action.index);
    return true;
}

std::optional<std::pair<std::string, std::string>> TabView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    const std::string name = GetName();
    if (name.empty())
    {
        return std::nullopt;
    }
    std::string shown;
    for (std::size_t i = 0; i < m_titles.size(); ++i)
    {
        shown += (i == 0 ? "[" : " [") + m_titles[i] +
                 (static_cast<int>(i) == m_chosen ? " (chosen)]" : "]");
    }
    return std::make_pair(name, shown);
}

void TabView::AppendPrintedLines(std::vector<std::pair<std::string, std::string>>& lines) const
{
    const auto lock = ViewTreeLock();
    if (IsHidden())
    {
        return;
    }
    if (auto line = PrintedLine())
    {
        lines.push_back(std::move(*line));
    }
    const auto subviews = GetSubviews();
    if (m_chosen >= 0 && m_chosen < static_cast<int>(subviews.size()))
    {
        subviews[static_cast<std::size_t>(m_chosen)]->AppendPrintedLines(lines);
    }
}

PictureSlotView::PictureSlotView() : HeadlessView("Picture slot") {}

void PictureSlotView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::Picture;
    description.alignment = ViewAlignment::Fill;
}

PointerAreaView::PointerAreaView(std::function<void()> entered)
    : HeadlessView("Pointer area"), m_entered(std::move(entered))
{
}

void PointerAreaView::MouseEntered()
{
    if (m_entered)
    {
        m_entered();
    }
}

}  // namespace klplatform
