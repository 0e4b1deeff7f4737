#pragma once

#include <cstdint>
#include <memory>

#include "gui/widgets/IKLWidgetBackmonitor.h"
#include "gui/widgets/MacWidget.h"
#include "gui/widgets/backmonitor/KLWidgetBackMonitorMediator.h"

namespace klgui
{

// The back-monitor widget (type 64) of this program: a box in the panel
// whose line says that the back monitor is not available yet; the
// recorder's screen updates are logged as not implemented. It stays out of
// a session's widgets that move into a new session window. Any thread.
class CKLWidgetBackmonitorMac : public MacWidget<IKLWidgetBackmonitor, KLWidgetBackMonitorMediator>
{
public:
    static constexpr int kResizeMode = 0;

    CKLWidgetBackmonitorMac(std::weak_ptr<IControl> control, bool collapsed);

    bool IsExcludedFromRestore() const override { return true; }
    void RefreshRecordingControls() override;
    void SetScreenSize(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                       std::uint32_t sessionID) override;
    void RedrawRect(const CRect& rect) override;
};

}  // namespace klgui
