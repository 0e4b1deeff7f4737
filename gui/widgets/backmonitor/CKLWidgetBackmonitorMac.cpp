#include "gui/widgets/backmonitor/CKLWidgetBackmonitorMac.h"

#include <utility>

namespace klgui
{
namespace
{
constexpr const char* kBackMonitorClass = "CKLWidgetBackmonitorMac";
}  // namespace

CKLWidgetBackmonitorMac::CKLWidgetBackmonitorMac(std::weak_ptr<IControl> control, bool collapsed)
    : MacWidget(kWidgetTypeBackMonitor, std::move(control), kResizeMode, collapsed)
{
}

void CKLWidgetBackmonitorMac::RefreshRecordingControls()
{
    LogNotImplemented(kBackMonitorClass, "RefreshRecordingControls");
}

void CKLWidgetBackmonitorMac::SetScreenSize(std::uint32_t /*width*/, std::uint32_t /*height*/,
                                            std::uint32_t /*depth*/, std::uint32_t /*sessionID*/)
{
    LogNotImplemented(kBackMonitorClass, "SetScreenSize");
}

void CKLWidgetBackmonitorMac::RedrawRect(const CRect& /*rect*/)
{
    LogNotImplemented(kBackMonitorClass, "RedrawRect");
}

}  // namespace klgui
