#pragma once

#include <string>
#include <vector>

#include "core/system/CRect.h"
#include "platform/desktop/ScreenAreas.h"
#include "platform/desktop/ScreenCaptureX11.h"

namespace klshared
{

// The monitors in words for the log: "1 Meta-0 1280x800+0+0 primary; 2 …".
std::wstring DescribeMonitors(const std::vector<klplatform::DisplayMonitor>& monitors);

// The parts of `areas` (on the whole desktop) inside `part`, counted from
// the part's top left; the empty ones dropped.
std::vector<CRect> ChangedInside(const std::vector<klplatform::ScreenArea>& areas,
                                 const CRect& part);

// Which monitor a picture shows and its part of the whole desktop: the
// monitor asked for (-1: all, the whole desktop `whole`); the first when the
// one asked for went away.
struct ShownPart
{
    std::int32_t shown = 0;
    CRect part;
};
ShownPart PartToShow(const std::vector<klplatform::DisplayMonitor>& monitors,
                     std::int32_t requested, const CRect& whole);

}  // namespace klshared
