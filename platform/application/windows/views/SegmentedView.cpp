/*
 * Runs a row of segments addressed by index, along with the menus they open. Clicks by position,
 * by shown text and by view action meet in ClickSegment, which either sends the control's action
 * or marks the segment's menu as open. A choice from a menu goes through ChooseFromMenu, which
 * closes the menu and hands the entry to the window. State is guarded by the tree lock, which the
 * methods take again when they call one another, so it has to be re-entrant. Getters answer a
 * missing segment with an empty or zero value, and setters ignore it.
 */
#include "platform/application/windows/views/SegmentedView.h"

#include "platform/application/windows/views/ViewDescription.h"

#include <algorithm>

#include "platform/application/windows/views/ButtonView.h"

namespace klplatform
{
namespace
{
constexpr double kSegmentBezel = 16;
constexpr double kImageGap = 4;
constexpr double kSegmentedHeight = 24;
// The menu indicator a label may end with; a press may leave it out.
constexpr const char* kIndicatorSuffix = " \xe2\x96\xbe";
}  // namespace

HeadlessMenu::HeadlessMenu(std::string menuTitle, std::vector<std::string> menuItems)
    : title(std::move(menuTitle)), m_items(std::move(menuItems))
{
}

// Written out because a mutex can't be copied: the copy gets a mutex of its own, and the other
// menu's items are read through GetItems under that menu's lock.
HeadlessMenu::HeadlessMenu(const HeadlessMenu& other)
    : title(other.title), m_items(other.GetItems())
{
}

std::vector<std::string> HeadlessMenu::GetItems() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items;
}

void HeadlessMenu::SetItems(std::vector<std::string> menuItems)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // After the swap the parameter holds the old items, and it outlives the lock guard, so a
    // reader on another thread waits only for the swap.
    m_items.swap(menuItems);
    // The old items are freed outside the lock.
}

SegmentedView::SegmentedView(std::string kind) : HeadlessView(std::move(kind)) {}

bool SegmentedView::ValidSegment(int segment) const
{
    return segment >= 0 && segment < static_cast<int>(m_segments.size());
}

int SegmentedView::GetSegmentCount() const
{
    const auto lock = ViewTreeLock();
    return static_cast<int>(m_segments.size());
}

void SegmentedView::SetSegmentCount(int count)
{
    {
        const auto lock = ViewTreeLock();
        // A negative count becomes 0. Shrinking drops the last segments with their menus, and
        // growing appends enabled segments without label, image or menu.
        m_segments.resize(static_cast<std::size_t>(std::max(0, count)));
        // The open menu must belong to a segment that still exists: with segment 2 open, a count
        // of 2 closes it, while a count of 3 keeps it.
        if (m_openMenu >= count)
        {
            m_openMenu = -1;
        }
    }
    StateChanged();
}

std::string SegmentedView::GetLabel(int segment) const
{
    const auto lock = ViewTreeLock();
    return ValidSegment(segment) ? m_segments[static_cast<std::size_t>(segment)].label : "";
}

void SegmentedView::SetLabel(const std::string& label, int segment)
{
    {
        const auto lock = ViewTreeLock();
        if (!ValidSegment(segment))
        {
            return;
        }
        m_segments[static_cast<std::size_t>(segment)].label = label;
    }
    StateChanged();
}

std::string SegmentedView::GetSegmentToolTip(int segment) const
{
    const auto lock = ViewTreeLock();
    return ValidSegment(segment) ? m_segments[static_cast<std::size_t>(segment)].toolTip : "";
}

void SegmentedView::SetSegmentToolTip(const std::string& toolTip, int segment)
{
    {
        const auto lock = ViewTreeLock();
        if (!ValidSegment(segment))
        {
            return;
        }
        m_segments[static_cast<std::size_t>(segment)].toolTip = toolTip;
    }
    StateChanged();
}

ImageRef SegmentedView::GetSegmentImage(int segment) const
{
    const auto lock = ViewTreeLock();
    return ValidSegment(segment) ? m_segments[static_cast<std::size_t>(segment)].image : ImageRef{};
}

void SegmentedView::SetSegmentImage(const ImageRef& image, int segment)
{
    {
        const auto lock = ViewTreeLock();
        if (!ValidSegment(segment))
        {
            return;
        }
        m_segments[static_cast<std::size_t>(segment)].image = image;
    }
    StateChanged();
}

std::shared_ptr<HeadlessMenu> SegmentedView::GetMenu(int segment) const
{
    const auto lock = ViewTreeLock();
    return ValidSegment(segment) ? m_segments[static_cast<std::size_t>(segment)].menu : nullptr;
}

void SegmentedView::SetMenu(std::shared_ptr<HeadlessMenu> menu, int segment)
{
    const auto lock = ViewTreeLock();
    if (ValidSegment(segment))
    {
        m_segments[static_cast<std::size_t>(segment)].menu = std::move(menu);
    }
}

int SegmentedView::GetTag(int segment) const
{
    const auto lock = ViewTreeLock();
    // A missing segment gives 0, which is also the tag a new segment starts with, so 0 alone
    // doesn't tell the two apart.
    return ValidSegment(segment) ? m_segments[static_cast<std::size_t>(segment)].tag : 0;
}

void SegmentedView::SetTag(int tag, int segment)
{
    const auto lock = ViewTreeLock();
    if (ValidSegment(segment))
    {
        m_segments[static_cast<std::size_t>(segment)].tag = tag;
    }
}

bool SegmentedView::IsEnabledForSegment(int segment) const
{
    const auto lock = ViewTreeLock();
    return ValidSegment(segment) && m_segments[static_cast<std::size_t>(segment)].enabled;
}

void SegmentedView::SetEnabled(bool enabled, int segment)
{
    {
        const auto lock = ViewTreeLock();
        if (!ValidSegment(segment) ||
            m_segments[static_cast<std::size_t>(segment)].enabled == enabled)
        {
            return;
        }
        m_segments[static_cast<std::size_t>(segment)].enabled = enabled;
    }
    StateChanged();
}

void SegmentedView::SetAction(Action action)
{
    const auto lock = ViewTreeLock();
    m_action = std::move(action);
}

void SegmentedView::SetToolbarLabel(std::string label)
{
    {
        const auto lock = ViewTreeLock();
        if (m_toolbarLabel == label)
        {
            return;
        }
        m_toolbarLabel = std::move(label);
    }
    StateChanged();
}

int SegmentedView::GetOpenMenuSegment() const
{
    const auto lock = ViewTreeLock();
    return m_openMenu;
}

void SegmentedView::CloseMenu()
{
    {
        const auto lock = ViewTreeLock();
        if (m_openMenu < 0)
        {
            return;
        }
        m_openMenu = -1;
    }
    StateChanged();
}

double SegmentedView::SegmentWidth(const Segment& segment) const
{
    // A label 30 points wide beside an image of 16 takes 16 + 30 + 16 + 4 = 66 points. The gap
    // counts only between the two, so the same image alone takes 32.
    double width = kSegmentBezel + TextWidth(segment.label);
    if (segment.image)
    {
        width += segment.image.width + (segment.label.empty() ? 0 : kImageGap);
    }
    return width;
}

double SegmentedView::FittingWidth() const
{
    const auto lock = ViewTreeLock();
    double width = 0;
    for (const auto& segment : m_segments)
    {
        width += SegmentWidth(segment);
    }
    return width;
}

void SegmentedView::SizeToFit()
{
    WindowFrame frame = GetFrame();
    frame.width = FittingWidth();
    frame.height = kSegmentedHeight;
    // The standard sizing, not a subclass's fitting to a requested frame.
    HeadlessView::SetFrame(frame);
}

bool SegmentedView::ClickSegment(int segment)
{
    Action action;
    bool sends = false;
    {
        const auto lock = ViewTreeLock();
        // The index check is part of IsEnabledForSegment, which is virtual: an override has to
        // keep refusing indexes outside the segments, since m_segments is indexed with the value
        // further down.
        if (!IsEnabled() || !IsEnabledForSegment(segment))
        {
            return false;
        }
        sends = SendsActionFor(segment);
        if (sends)
        {
            // Copied so that it can run after the lock is released, when it may change this
            // control or replace the action itself.
            action = m_action;
        }
        else
        {
            // A click on a segment without a menu closes whichever menu was open. Clicking the
            // segment whose menu is already open leaves it open.
            m_openMenu = m_segments[static_cast<std::size_t>(segment)].menu ? segment : -1;
        }
    }
    if (action)
    {
        action(segment);
    }
    // Only the menu branch changed what the control prints. A click that sends the action leaves
    // any new print to what the action does.
    if (!sends)
    {
        StateChanged();
    }
    // The click counts as taken even when no action is set.
    return true;
}

std::string SegmentedView::ShownSegment(int segment) const
{
    const auto lock = ViewTreeLock();
    if (!ValidSegment(segment))
    {
        return "";
    }
    const Segment& shown = m_segments[static_cast<std::size_t>(segment)];
    std::string text = !shown.label.empty()     ? shown.label
                       : !shown.toolTip.empty() ? shown.toolTip
                                                : shown.image.name;
    if (!shown.enabled)
    {
        text += " (disabled)";
    }
    // Reading the items takes the menu's own mutex while the tree lock is held. HeadlessMenu takes
    // no other lock inside its mutex, and it has to stay so, or the two could deadlock. An open
    // segment "Sort" with two items prints as "Sort (menu: Name, Date)".
    if (segment == m_openMenu && shown.menu)
    {
        std::string items;
        for (const auto& item : shown.menu->GetItems())
        {
            items += (items.empty() ? "" : ", ") + item;
        }
        text += " (menu: " + items + ")";
    }
    return text;
}

std::string SegmentedView::ShownSegments() const
{
    const auto lock = ViewTreeLock();
    std::string text;
    for (int segment = 0; segment < static_cast<int>(m_segments.size()); ++segment)
    {
        // The text is empty only before the first segment, since even a segment that shows nothing
        // adds "[]". This keeps the space strictly between segments.
        text += (text.empty() ? "[" : " [") + ShownSegment(segment) + "]";
    }
    return text;
}

std::optional<std::pair<std::string, std::string>> SegmentedView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    const std::string name = GetName();
    // A control without a name still prints, under its kind alone. With the kind "Segments" and
    // the name "Mode" the line's name is "Segments Mode".
    return std::make_pair(GetKind() + (name.empty() ? "" : " " + name), ShownSegments());
}

bool SegmentedView::MouseClicked(const ViewPoint& point)
{
    int hit = -1;
    {
        const auto lock = ViewTreeLock();
        double right = 0;
        for (std::size_t index = 0; index < m_segments.size(); ++index)
        {
            // Adds up the same widths as FittingWidth, from the left edge. With segments 40 and 60
            // wide, x = 39 hits the first, x = 40 the second, and x = 100 none.
            right += SegmentWidth(m_segments[index]);
            if (point.x < right)
            {
                hit = static_cast<int>(index);
                break;
            }
        }
    }
    // A miss passes -1 on, which ClickSegment refuses as a missing segment.
    return ClickSegment(hit);
}

bool SegmentedView::PressShown(const std::string& text, PressBy by)
{
    int hit = -1;
    {
        const auto lock = ViewTreeLock();
        for (std::size_t index = 0; index < m_segments.size() && hit < 0; ++index)
        {
            const Segment& segment = m_segments[index];
            if (by == PressBy::Label)
            {
                // "Sort" presses a segment labelled either "Sort" or "Sort" with the indicator
                // after it. The first match from the left is the one pressed, and a disabled match
                // makes the press fail without trying later segments.
                if (!text.empty() &&
                    (segment.label == text || segment.label == text + kIndicatorSuffix))
                {
                    hit = static_cast<int>(index);
                }
            }
            else if (segment.label.empty() && !text.empty() && segment.toolTip == text)
            {
                hit = static_cast<int>(index);
            }
        }
    }
    return hit >= 0 && ClickSegment(hit);
}

std::vector<std::string> SegmentedView::PressableTexts() const
{
    const auto lock = ViewTreeLock();
    std::vector<std::string> texts;
    for (const auto& segment : m_segments)
    {
        const std::string& text = segment.label.empty() ? segment.toolTip : segment.label;
        if (!text.empty())
        {
            texts.push_back(text);
        }
    }
    return texts;
}

void SegmentedView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::Segments;
    description.axis = StackAxis::Horizontal;
    for (const Segment& segment : m_segments)
    {
        ViewItem item;
        item.title =
            segment.label.empty() && m_segments.size() == 1 ? m_toolbarLabel : segment.label;
        item.toolTip = segment.toolTip;
        item.picture = segment.image.name;
        item.enabled = segment.enabled;
        if (segment.menu)
        {
            item.menu = segment.menu->GetItems();
            item.menuTitle = segment.menu->title;
            // One item is added per segment, so the number of items so far is this segment's
            // index. The call has to come before the push_back below.
            item.opensMenu = !SendsActionFor(static_cast<int>(description.items.size()));
        }
        description.items.push_back(std::move(item));
    }
    description.selected = m_openMenu;
}

bool SegmentedView::Act(const ViewAction& action)
{
    if (action.kind == ViewAction::Kind::Press)
    {
        return ClickSegment(action.index);
    }
    if (action.kind == ViewAction::Kind::Choose)
    {
        return ChooseFromMenu(action.item, action.text);
    }
    return false;
}

bool SegmentedView::ChooseFromMenu(int segment, const std::string& entry)
{
    std::string title;
    {
        const auto lock = ViewTreeLock();
        if (!IsEnabled() || !IsEnabledForSegment(segment))
        {
            return false;
        }
        const auto& menu = m_segments[static_cast<std::size_t>(segment)].menu;
        if (!menu)
        {
            return false;
        }
        const std::vector<std::string> items = menu->GetItems();
        // The entry has to equal one of the menu's present items in full, so a choice made from
        // items since replaced is turned down.
        if (std::find(items.begin(), items.end(), entry) == items.end())
        {
            return false;
        }
        // Title and entry are the path the window looks up, so the title is copied while the
        // segment and its menu are held by the lock.
        title = menu->title;
    }
    // Closed before the entry runs, so what the entry does finds the menu shut. It stays closed
    // even if the window then refuses the entry.
    CloseMenu();
    // The entries are those of the window's menu of the same title, which
    // holds their actions.
    const auto window = GetWindow();
    std::string why;
    return window && window->ChooseMenuEntry({title, entry}, why);
}

}  // namespace klplatform
