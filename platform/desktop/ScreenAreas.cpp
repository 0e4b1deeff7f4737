#include "platform/desktop/ScreenAreas.h"

#include <algorithm>

namespace klplatform
{

std::vector<ScreenArea> ClipToScreen(const std::vector<ScreenArea>& areas, std::uint32_t width,
                                     std::uint32_t height)
{
    const auto right = static_cast<std::int32_t>(width);
    const auto bottom = static_cast<std::int32_t>(height);
    std::vector<ScreenArea> clipped;
    clipped.reserve(areas.size());
    for (const ScreenArea& area : areas)
    {
        const ScreenArea inside{std::max(area.left, 0), std::max(area.top, 0),
                                std::min(area.right, right), std::min(area.bottom, bottom)};
        if (!inside.IsEmpty())
        {
            clipped.push_back(inside);
        }
    }
    return clipped;
}

std::vector<ScreenRows> RowsOf(const std::vector<ScreenArea>& areas)
{
    std::vector<ScreenRows> rows;
    for (const ScreenArea& area : areas)
    {
        if (!area.IsEmpty())
        {
            rows.push_back({area.top, area.bottom});
        }
    }
    std::sort(rows.begin(), rows.end(),
              [](const ScreenRows& a, const ScreenRows& b) { return a.top < b.top; });
    std::vector<ScreenRows> joined;
    for (const ScreenRows& run : rows)
    {
        if (!joined.empty() && run.top <= joined.back().bottom)
        {
            joined.back().bottom = std::max(joined.back().bottom, run.bottom);
            continue;
        }
        joined.push_back(run);
    }
    return joined;
}

}  // namespace klplatform
