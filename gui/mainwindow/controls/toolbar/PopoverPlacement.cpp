#include "gui/mainwindow/controls/toolbar/PopoverPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace klgui
{

using klplatform::WindowFrame;

namespace
{

bool Contains(const WindowFrame& frame, double x, double y)
{
    return x >= frame.x && x < frame.x + frame.width && y >= frame.y && y < frame.y + frame.height;
}

double DistanceTo(const WindowFrame& frame, double x, double y)
{
    const double dx = std::max({frame.x - x, 0.0, x - (frame.x + frame.width)});
    const double dy = std::max({frame.y - y, 0.0, y - (frame.y + frame.height)});
    return std::hypot(dx, dy);
}

// The screen under the anchor's centre, else the nearest one (an anchor
// beside every screen, in a window moved partly off them).
const WindowFrame* ScreenOf(const WindowFrame& anchor, const std::vector<WindowFrame>& screens)
{
    const double x = anchor.x + anchor.width / 2;
    const double y = anchor.y + anchor.height / 2;
    const WindowFrame* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const WindowFrame& screen : screens)
    {
        if (Contains(screen, x, y))
        {
            return &screen;
        }
        const double distance = DistanceTo(screen, x, y);
        if (distance < nearestDistance)
        {
            nearest = &screen;
            nearestDistance = distance;
        }
    }
    return nearest;
}

}  // namespace

WindowFrame PlacePopover(const WindowFrame& anchor, double width, double height,
                         const std::vector<WindowFrame>& screens)
{
    WindowFrame frame{anchor.x + (anchor.width - width) / 2, anchor.y - height, width, height};
    const WindowFrame* screen = ScreenOf(anchor, screens);
    if (!screen)
    {
        return frame;
    }
    const double right = screen->x + screen->width;
    const double top = screen->y + screen->height;
    const double above = anchor.y + anchor.height;
    if (frame.y < screen->y && above + height <= top)
    {
        frame.y = above;
    }
    // The lower bound wins across: too wide a popover starts at the left
    // edge; the upper one wins upright: too tall a one keeps its top.
    frame.x = std::max(screen->x, std::min(frame.x, right - width));
    frame.y = std::min(top - height, std::max(frame.y, screen->y));
    return frame;
}

}  // namespace klgui
