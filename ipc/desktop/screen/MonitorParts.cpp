#include "ipc/desktop/screen/MonitorParts.h"

#include <algorithm>

#include "core/text/TextConversion.h"

namespace klshared
{

std::wstring DescribeMonitors(const std::vector<klplatform::DisplayMonitor>& monitors)
{
    std::wstring text;
    for (std::size_t index = 0; index < monitors.size(); ++index)
    {
        const klplatform::DisplayMonitor& monitor = monitors[index];
        text += (index == 0 ? L"" : L"; ") + std::to_wstring(index + 1) + L" " +
                klhelper::Utf8ToWString(monitor.name) + L" " +
                std::to_wstring(monitor.area.right - monitor.area.left) + L"x" +
                std::to_wstring(monitor.area.bottom - monitor.area.top) + L"+" +
                std::to_wstring(monitor.area.left) + L"+" + std::to_wstring(monitor.area.top) +
                (monitor.primary ? L" primary" : L"");
    }
    return text;
}

std::vector<CRect> ChangedInside(const std::vector<klplatform::ScreenArea>& areas,
                                 const CRect& part)
{
    std::vector<CRect> changed;
    changed.reserve(areas.size());
    for (const klplatform::ScreenArea& area : areas)
    {
        const CRect inside(std::max(area.left, part.left), std::max(area.top, part.top),
                           std::min(area.right, part.right), std::min(area.bottom, part.bottom));
        if (inside.left < inside.right && inside.top < inside.bottom)
        {
            changed.emplace_back(inside.left - part.left, inside.top - part.top,
                                 inside.right - part.left, inside.bottom - part.top);
        }
    }
    return changed;
}

ShownPart PartToShow(const std::vector<klplatform::DisplayMonitor>& monitors,
                     std::int32_t requested, const CRect& whole)
{
    if (requested < 0 || monitors.empty())
    {
        return ShownPart{monitors.empty() ? 0 : -1, whole};
    }
    const std::size_t index = static_cast<std::size_t>(requested) < monitors.size()
                                  ? static_cast<std::size_t>(requested)
                                  : 0;
    const klplatform::ScreenArea& area = monitors[index].area;
    return ShownPart{static_cast<std::int32_t>(index),
                     CRect(area.left, area.top, area.right, area.bottom)};
}

}  // namespace klshared
