#pragma once

#include <cstdint>

#include "core/system/CRect.h"
#include "gui/widgets/base/IKLWidget.h"

namespace klgui
{

// The back-monitor widget (type 64) of a session as its recorder uses it:
// it shows the participants' view of this computer's screen and the
// recording controls.
//
// Threads: any; the widget moves its view work to the main thread itself.
class IKLWidgetBackmonitor : public IKLWidget
{
public:
    static constexpr int kWidgetType = kWidgetTypeBackMonitor;

    // The recording state changed: the controls show it again.
    virtual void RefreshRecordingControls() = 0;
    virtual void SetScreenSize(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                               std::uint32_t sessionID) = 0;
    // A rectangle (right and bottom excluded) of the shown screen changed.
    virtual void RedrawRect(const CRect& rect) = 0;
};

}  // namespace klgui
