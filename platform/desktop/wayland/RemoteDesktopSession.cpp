#include "platform/desktop/wayland/RemoteDesktopSession.h"

#include <algorithm>

namespace klplatform
{

ScreenArea DesktopBounds(const std::vector<CastStream>& streams)
{
    if (streams.empty())
    {
        return ScreenArea{};
    }
    ScreenArea bounds = streams.front().area;
    for (const CastStream& stream : streams)
    {
        bounds.left = std::min(bounds.left, stream.area.left);
        bounds.top = std::min(bounds.top, stream.area.top);
        bounds.right = std::max(bounds.right, stream.area.right);
        bounds.bottom = std::max(bounds.bottom, stream.area.bottom);
    }
    return bounds;
}

}  // namespace klplatform
