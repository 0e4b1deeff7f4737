#include "gui/widgets/control/ControlPanelLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/application/windows/HeadlessView.h"

namespace klgui
{
namespace controlpanel
{
namespace
{

double OverlapArea(const klplatform::WindowFrame& a, const klplatform::WindowFrame& b)
{
    const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return width > 0 && height > 0 ? width * height : 0;
}

}  // namespace

StackedGroup StackBoxes(const std::vector<StackedBox>& group, double areaHeight, bool bottomUp)
{
    StackedGroup placed;
    placed.frames.resize(group.size());
    double position = bottomUp ? 0 : areaHeight;
    for (std::size_t step = 0; step < group.size(); ++step)
    {
        const std::size_t i = bottomUp ? group.size() - 1 - step : step;
        const StackedBox& box = group[i];
        if (!box.laidOut)
        {
            continue;
        }
        const double width = std::ceil(box.width);
        const double height = std::ceil(box.height);
        if (bottomUp)
        {
            placed.frames[i] = klplatform::WindowFrame{0, position, width, height};
            position += height;
        }
        else
        {
            position -= height;
            placed.frames[i] = klplatform::WindowFrame{0, position, width, height};
        }
        placed.height += height;
    }
    return placed;
}

ArrangedWindow ArrangeWindowFrame(const klplatform::WindowFrame& current,
                                  const klplatform::WindowFrame& visible, double height,
                                  double width)
{
    ArrangedWindow arranged;
    const double top = current.y + current.height;
    const double right = current.x + current.width;
    arranged.frame = {right - width, top - height, width, height};
    if (arranged.frame.y < visible.y)
    {
        arranged.frame.y = visible.y;
        arranged.overflowsTop = arranged.frame.y + height > visible.y + visible.height;
    }
    return arranged;
}

klplatform::WindowFrame DefaultPosition(const klplatform::WindowFrame& current,
                                        const klplatform::WindowFrame& visible)
{
    return {visible.x + visible.width - current.width, visible.y + visible.height - current.height,
            current.width, current.height};
}

klplatform::WindowFrame MinimisedPosition(const klplatform::WindowFrame& current,
                                          const klplatform::WindowFrame& visible)
{
    return {visible.x + visible.width - kStripWidth, current.y, kStripWidth, current.height};
}

klplatform::WindowFrame RestoredPosition(const klplatform::WindowFrame& current,
                                         const klplatform::WindowFrame& visible, double rightOffset)
{
    return {visible.x + visible.width - rightOffset, current.y, kPanelWidth, current.height};
}

std::optional<std::size_t> ScreenOfFrame(const klplatform::WindowFrame& frame,
                                         const std::vector<klplatform::WindowFrame>& screens)
{
    if (screens.empty())
    {
        return std::nullopt;
    }
    std::size_t best = 0;
    double bestArea = 0;
    for (std::size_t i = 0; i < screens.size(); ++i)
    {
        const double area = OverlapArea(frame, screens[i]);
        if (area > bestArea)
        {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

DropTarget FindDropTarget(const std::vector<std::optional<klplatform::WindowFrame>>& frames,
                          double x, double y)
{
    DropTarget target;
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        const auto& frame = frames[i];
        if (frame && klplatform::FrameContains(*frame, {x, y}))
        {
            target.index = i;
            target.below = y - frame->y < frame->height * 0.5;
            return target;
        }
    }
    return target;
}

}  // namespace controlpanel
}  // namespace klgui
