/*
 * Keeps a section header's title and flags and turns them into a printed line, a description for a
 * desktop view and presses that arrive by index or by button title. The title and flags change
 * through Change, so setting a value already held prints nothing again. Act and PressShown both
 * end in PressToggle or PressClose, which check that the header is enabled and shown. Handlers are
 * copied under the tree lock and run after it is released.
 */
#include "platform/application/windows/views/SectionHeaderView.h"

#include <utility>

#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{

SectionHeaderView::SectionHeaderView(std::string title)
    : NamedValueView("Header", "Header"), m_title(std::move(title))
{
}

std::string SectionHeaderView::GetTitle() const
{
    const auto lock = ViewTreeLock();
    return m_title;
}

void SectionHeaderView::SetTitle(std::string title)
{
    Change(m_title, std::move(title));
}

bool SectionHeaderView::IsExpanded() const
{
    const auto lock = ViewTreeLock();
    return m_expanded;
}

void SectionHeaderView::SetExpanded(bool expanded)
{
    Change(m_expanded, expanded);
}

bool SectionHeaderView::IsSectionHidden() const
{
    const auto lock = ViewTreeLock();
    return m_sectionHidden;
}

void SectionHeaderView::SetSectionHidden(bool hidden)
{
    Change(m_sectionHidden, hidden);
}

bool SectionHeaderView::IsFlashing() const
{
    const auto lock = ViewTreeLock();
    return m_flashing;
}

void SectionHeaderView::SetFlashing(bool flashing)
{
    Change(m_flashing, flashing);
}

void SectionHeaderView::SetExpandHandler(ExpandHandler handler)
{
    const auto lock = ViewTreeLock();
    m_expandHandler = std::move(handler);
}

void SectionHeaderView::SetCloseHandler(CloseHandler handler)
{
    {
        const auto lock = ViewTreeLock();
        // Only the presence of a handler shows, as the Close button, so replacing one handler with
        // another, or empty with empty, needs no new print. Two std::function objects can't be
        // compared with each other, so Change can't do this job.
        if (static_cast<bool>(m_closeHandler) == static_cast<bool>(handler))
        {
            m_closeHandler = std::move(handler);
            return;
        }
        m_closeHandler = std::move(handler);
    }
    StateChanged();
}

bool SectionHeaderView::PressToggle()
{
    bool expanded = false;
    ExpandHandler handler;
    {
        const auto lock = ViewTreeLock();
        if (!IsEnabled() || !IsShownInTree())
        {
            return false;
        }
        expanded = !m_expanded;
        // The copy lets the handler call SetExpandHandler while it runs without replacing the
        // function being executed.
        handler = m_expandHandler;
    }
    // The new state is stored before the handler hears of it, so IsExpanded called from the
    // handler already agrees with its argument.
    SetExpanded(expanded);
    if (handler)
    {
        handler(expanded);
    }
    return true;
}

bool SectionHeaderView::PressClose()
{
    CloseHandler handler;
    {
        const auto lock = ViewTreeLock();
        if (!IsEnabled() || !IsShownInTree() || !m_closeHandler)
        {
            return false;
        }
        handler = m_closeHandler;
    }
    handler();
    return true;
}

void SectionHeaderView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::SectionHeader;
    description.text = m_title;
    description.expanded = m_expanded;
    description.sectionHidden = m_sectionHidden;
    description.flashing = m_flashing;
    description.textColour = m_flashing ? kFlashColour : kTextColour;
    description.fill = kBackgroundColour;
    const char* toggle = m_expanded ? kCollapse : kExpand;
    // Act presses by position in this list, so the toggle has to stay item 0 and Close item 1.
    description.items.push_back(
        ViewItem{toggle, toggle, m_expanded ? kCollapsePictureName : kExpandPictureName, true, {}});
    if (m_closeHandler)
    {
        description.items.push_back(ViewItem{kClose, kClose, kClosePictureName, true, {}});
    }
}

bool SectionHeaderView::Act(const ViewAction& action)
{
    if (action.kind != ViewAction::Kind::Press)
    {
        return false;
    }
    if (action.index == 0)
    {
        return PressToggle();
    }
    return action.index == 1 && PressClose();
}

bool SectionHeaderView::PressShown(const std::string& text, PressBy)
{
    bool expanded = false;
    {
        const auto lock = ViewTreeLock();
        expanded = m_expanded;
    }
    // Only the title the button has now matches: an expanded header takes "Collapse" and turns
    // down "Expand".
    if (text == (expanded ? kCollapse : kExpand))
    {
        return PressToggle();
    }
    return text == kClose && PressClose();
}

std::vector<std::string> SectionHeaderView::PressableTexts() const
{
    if (!TakesPresses())
    {
        return {};
    }
    const auto lock = ViewTreeLock();
    std::vector<std::string> texts{m_expanded ? kCollapse : kExpand};
    if (m_closeHandler)
    {
        texts.emplace_back(kClose);
    }
    return texts;
}

std::string SectionHeaderView::PrintedValue() const
{
    // A collapsed, flashing section titled "Notes" gives "Notes (collapsed, flashing)".
    std::string value = m_title + " (" + (m_expanded ? "expanded" : "collapsed");
    if (m_sectionHidden)
    {
        value += ", hidden";
    }
    if (m_flashing)
    {
        value += ", flashing";
    }
    return value + ")";
}

}  // namespace klplatform
