#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

// The arithmetic of the control panel's window (BaseControlWindowController):
// the geometry of its parts, the stack of widget boxes, the window's frame
// and place on the screen, the strip it shrinks to, and where a dropped box
// lands. Pure functions over frames in points, origin bottom left; no state,
// any thread.
namespace controlpanel
{

// The panel's width, and the strip's while it is minimised; the strip runs
// down the panel's left edge, so the boxes start right of it.
constexpr double kPanelWidth = 281.0;
constexpr double kStripWidth = 26.0;
// Every box in the panel is this wide.
constexpr double kWidgetContentWidth = 255.0;
// The window's height when it is made, before the first arrangement.
constexpr double kInitialPanelHeight = 131.0;
// The header at the top: logo, session and partner, button bar.
constexpr double kHeaderHeight = 92.0;
// The part of the window's height that is not boxes: the header and the
// space above the boxes (89) and the footer below them (32).
constexpr double kHeightAllowance = 89.0 + 32.0;
// The widget area lies between the footer and the header.
constexpr double kWidgetAreaY = kHeightAllowance - kHeaderHeight;
// The buttons of the bar: 28 points square, the first 4 points from the
// bar's left edge, 2 points apart.
constexpr double kButtonSize = 28.0;
constexpr double kFirstButtonX = 4.0;
constexpr double kButtonGap = 2.0;
// The panel floats above ordinary windows.
constexpr int kFloatingWindowLevel = 3;
// A change of the header's height below this is no change.
constexpr double kHeightEpsilon = 1.1920929e-07;

// One box of the stack as the layout sees it.
struct StackedBox
{
    // Docked in this panel and not hidden: it takes room in the stack.
    bool laidOut = false;
    // The box's size; the layout rounds it up to whole points.
    double width = 0;
    double height = 0;
};

// The boxes of one group placed: the frame of each laid-out box in the
// widget area's coordinates (none for the others), and their summed height.
struct StackedGroup
{
    std::vector<std::optional<klplatform::WindowFrame>> frames;
    double height = 0;
};

// Top down, the group's boxes hang from the widget area's top edge
// (`areaHeight`), the first one highest; bottom up, they stand on its
// bottom edge, the last one lowest.
StackedGroup StackBoxes(const std::vector<StackedBox>& group, double areaHeight, bool bottomUp);

// The window's new frame for `height` and `width`: the top and right edges
// stay; a window that would reach below the visible frame is moved up to its
// bottom. `overflowsTop` tells that it then reaches above the visible
// frame's top, where the panel collapses a box instead of growing.
struct ArrangedWindow
{
    klplatform::WindowFrame frame;
    bool overflowsTop = false;
};
ArrangedWindow ArrangeWindowFrame(const klplatform::WindowFrame& current,
                                  const klplatform::WindowFrame& visible, double height,
                                  double width);

// The window's size with its top-right corner at the visible frame's
// top-right corner.
klplatform::WindowFrame DefaultPosition(const klplatform::WindowFrame& current,
                                        const klplatform::WindowFrame& visible);
// The strip: the current frame narrowed to the strip's width at the visible
// frame's right edge; y and height stay.
klplatform::WindowFrame MinimisedPosition(const klplatform::WindowFrame& current,
                                          const klplatform::WindowFrame& visible);
// The panel again: its full width, its left edge `rightOffset` points left of
// the visible frame's right edge.
klplatform::WindowFrame RestoredPosition(const klplatform::WindowFrame& current,
                                         const klplatform::WindowFrame& visible,
                                         double rightOffset);

// The screen a window is on: the index of the screen its frame overlaps
// most; the first screen when it overlaps none (or none when there are no
// screens).
std::optional<std::size_t> ScreenOfFrame(const klplatform::WindowFrame& frame,
                                         const std::vector<klplatform::WindowFrame>& screens);

// Where a drop at `point` (widget-area coordinates) lands: the first box
// whose frame holds the point (none for boxes without a frame), and whether
// the point lies in the lower half of that box.
struct DropTarget
{
    std::optional<std::size_t> index;
    bool below = true;
};
DropTarget FindDropTarget(const std::vector<std::optional<klplatform::WindowFrame>>& frames,
                          double x, double y);

// The box to collapse when the panel cannot grow: among the expanded boxes
// (a date each, none for the others) the last in order of those expanded
// earliest; none when no box is expanded.
template <typename Date>
std::optional<std::size_t> LastOfEarliestExpanded(const std::vector<std::optional<Date>>& dates)
{
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < dates.size(); ++i)
    {
        if (dates[i] && (!found || !(*dates[*found] < *dates[i])))
        {
            found = i;
        }
    }
    return found;
}

}  // namespace controlpanel
}  // namespace klgui
