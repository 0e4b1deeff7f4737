// The control panel's arrangement of its docked boxes in its window, and
// where a dragged box drops.
#include "gui/widgets/control/BaseControlWindowController.h"

#include <algorithm>
#include <any>
#include <chrono>
#include <utility>

#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/control/BaseControlMediating.h"

#include "gui/widgets/control/ControlPanelLayout.h"

#include "platform/application/windows/views/ButtonView.h"

#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{
namespace
{

using namespace controlpanel;

// The strip's button at the top of the strip.
constexpr double kMinimiseButtonSize = 26.0;
// A drop lands in the middle of the box column.
constexpr double kDropX = kWidgetContentWidth / 2;
// The footer's link starts this far right of the strip.
constexpr double kFooterLinkInset = 8.0;
}  // namespace

// --- Arrangements.

void BaseControlWindowController::SetNeedsArrange(const Box& changed)
{
    std::lock_guard<std::mutex> lock(m_arrangeMutex);
    if (m_closed)
    {
        return;
    }
    m_lastChangedWidget = changed;
    m_needsArrange = true;
    if (m_arrangeTimer)
    {
        return;
    }
    const std::weak_ptr<BaseControlWindowController> weak = weak_from_this();
    m_arrangeTimer = m_timers->Start(std::chrono::milliseconds(0),
                                     [weak]
                                     {
                                         if (const auto self = weak.lock())
                                         {
                                             self->RunPendingArrangement();
                                         }
                                     });
}

void BaseControlWindowController::RunPendingArrangement()
{
    std::unique_ptr<GuiTimer> fired;
    bool header = false;
    {
        std::lock_guard<std::mutex> lock(m_arrangeMutex);
        fired = std::move(m_arrangeTimer);
        header = std::exchange(m_baseControlNeedsArrange, false);
        if (header)
        {
            m_needsArrange = true;
        }
    }
    if (header)
    {
        ArrangeBaseControlViews();
    }
    Box changed;
    {
        std::lock_guard<std::mutex> lock(m_arrangeMutex);
        if (!m_needsArrange || m_closed)
        {
            return;
        }
        m_needsArrange = false;
        changed = std::move(m_lastChangedWidget);
        m_lastChangedWidget = nullptr;
    }
    ArrangeWidgets(changed);
}

void BaseControlWindowController::ArrangeBaseControlViews()
{
    const klplatform::WindowFrame frame = m_window->GetFrame();
    const double width = frame.width;
    m_titleView->SetFrame(
        {0, frame.height - kHeaderHeight, std::max(width, kPanelWidth), kHeaderHeight});
    const double below = std::max(0.0, frame.height - kHeaderHeight);
    m_miniaturizeView->SetFrame({0, 0, kStripWidth, below});
    m_minimiseButton->SetFrame(
        {0, std::max(0.0, below - kMinimiseButtonSize), kStripWidth, kMinimiseButtonSize});
    m_widgetContentView->SetFrame({kStripWidth, kWidgetAreaY, kWidgetContentWidth,
                                   std::max(0.0, frame.height - kWidgetAreaY - kHeaderHeight)});
    const auto [linkWidth, linkHeight] = m_footerLink->FittingSize();
    m_footerLink->SetFrame(
        {kStripWidth + kFooterLinkInset, (kWidgetAreaY - linkHeight) / 2, linkWidth, linkHeight});
}

void BaseControlWindowController::OpenFooterLink()
{
    if (const auto mediator = GetMediator())
    {
        mediator->FooterLinkClicked();
    }
}

void BaseControlWindowController::ArrangeWidgets(const Box& changed)
{
    const std::vector<Box> boxes = GetWidgetViews();
    std::size_t split = boxes.size();
    if (changed)
    {
        const auto found = std::find(boxes.begin(), boxes.end(), changed);
        if (found != boxes.end())
        {
            split = static_cast<std::size_t>(found - boxes.begin()) + 1;
        }
    }
    std::vector<StackedBox> upper;
    std::vector<StackedBox> lower;
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        const Box& box = boxes[i];
        StackedBox stacked;
        stacked.laidOut = IsDockedHere(box) && !box->IsHidden();
        if (stacked.laidOut)
        {
            box->SetWidgetContentWidth(kWidgetContentWidth);
            const CSize size = box->GetWidgetSize();
            stacked.width = kWidgetContentWidth;
            stacked.height = size.cy;
        }
        (i < split ? upper : lower).push_back(stacked);
    }
    const double stackHeight =
        StackBoxes(upper, 0, false).height + StackBoxes(lower, 0, true).height;
    const double height = kHeightAllowance + stackHeight;
    const ArrangedWindow arranged = ArrangeWindowFrame(
        m_window->GetFrame(), WindowScreenVisibleFrame(), height, TargetedWindowWidth());
    if (arranged.overflowsTop && CollapseEarliestExpanded())
    {
        return;
    }
    // The boxes are placed for the window's new height: the upper group
    // hangs from the area's top, the lower one stands on its bottom.
    const double areaHeight = stackHeight;
    const StackedGroup top = StackBoxes(upper, areaHeight, false);
    const StackedGroup bottom = StackBoxes(lower, areaHeight, true);
    std::vector<std::pair<std::weak_ptr<WidgetBaseViewController>, klplatform::WindowFrame>> placed;
    std::vector<std::int64_t> docked;
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        const Box& box = boxes[i];
        if (IsDockedHere(box))
        {
            docked.push_back(box->GetWidgetWindow()->GetNumber());
        }
        const auto& frame = i < split ? top.frames[i] : bottom.frames[i - split];
        if (!frame)
        {
            continue;
        }
        // The box's frame is its place in the panel's window.
        box->SetWidgetFrame(
            {kStripWidth + frame->x, kWidgetAreaY + frame->y, frame->width, frame->height});
        placed.emplace_back(box, *frame);
        box->UpdateWidgetSize();
    }
    const std::vector<Box> visible = VisibleDockedWidgets();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_footerLineHidden = visible.empty() || !visible.back()->IsExpanded();
        m_placedBoxes = std::move(placed);
    }
    m_window->SetDockedWindows(std::move(docked));
    m_window->SetFrame(arranged.frame);
    ArrangeBaseControlViews();
    // The key-view loop is left to the desktop view's own focus order: the
    // panel's controls are the buttons of its bar and of its sections'
    // headers, which it walks top to bottom, while a loop of the window's
    // views would also stop at its texts and containers.
}

bool BaseControlWindowController::CollapseEarliestExpanded()
{
    std::vector<Box> expanded = ExpandedDockedWidgets();
    std::vector<std::optional<std::chrono::system_clock::time_point>> dates;
    for (const Box& box : expanded)
    {
        dates.emplace_back(box->GetLastExpansionDate());
    }
    if (const auto oldest = LastOfEarliestExpanded(dates))
    {
        const Box collapsing = expanded[*oldest];
        collapsing->SetExpanded(false);
        // Its new size asks for the next arrangement; asking here too
        // keeps the panel from stopping half-way should it not.
        SetNeedsArrange(collapsing);
        return true;
    }
    return false;
}

bool BaseControlWindowController::IsFooterLineHidden() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_footerLineHidden;
}

// --- Drops.

BaseControlWindowController::Box BaseControlWindowController::WidgetAtPoint(double y,
                                                                            bool& isBelow) const
{
    isBelow = true;
    const double inArea = m_window->GetFrame().height - y - kWidgetAreaY;
    std::vector<Box> boxes;
    std::vector<std::optional<klplatform::WindowFrame>> frames;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [weak, frame] : m_placedBoxes)
        {
            if (auto box = weak.lock())
            {
                boxes.push_back(std::move(box));
                frames.emplace_back(frame);
            }
        }
    }
    // Only boxes that are shown docked here are targets.
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        if (!IsDockedHere(boxes[i]) || boxes[i]->IsHidden())
        {
            frames[i].reset();
        }
    }
    const DropTarget target = FindDropTarget(frames, kDropX, inArea);
    if (!target.index)
    {
        return nullptr;
    }
    isBelow = target.below;
    return boxes[*target.index];
}

bool BaseControlWindowController::DropWidget(const Box& box, double y)
{
    if (!box || !IsInList(box))
    {
        return false;
    }
    bool below = true;
    const Box target = WidgetAtPoint(y, below);
    if (target == box)
    {
        // A box over itself offers no drop.
        return false;
    }
    if (target)
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        const auto held = std::find(m_widgetList.begin(), m_widgetList.end(), box);
        if (held == m_widgetList.end())
        {
            return false;
        }
        m_widgetList.erase(held);
        // The target's place once the box has left the list, so that a box
        // from above and one from below both land next to the target.
        const auto at = std::find(m_widgetList.begin(), m_widgetList.end(), target);
        m_widgetList.insert(below && at != m_widgetList.end() ? at + 1 : at, box);
    }
    DockHere(box);
    SetNeedsArrange(box);
    if (const auto mediator = GetMediator())
    {
        mediator->WidgetDropped(box->GetWidgetMediator());
    }
    // The drag's source hears that a panel took the box.
    const klplatform::WindowFrame frame = m_window->GetFrame();
    box->DraggingEnded(frame.x + kStripWidth + kDropX, frame.y + frame.height - y,
                       WidgetBaseViewController::kDragOperationMove);
    return true;
}

}  // namespace klgui
