#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/backmonitor/IKLWidgetBackmonitor.h"
#include "gui/widgets/backmonitor/KLWidgetBackMonitorMediator.h"

namespace klgui
{

// The back-monitor widget (type 64) of this program: a box in the panel
// with the picture of this computer's screen that the participants see,
// the monitor pop-up, the stop and pause buttons, the recording state and
// the header menu of quality and recording (KLWidgetBackmonitorViewController).
// It collects the recorder's changed rectangles and hands them to its
// mediator on the main thread.
//
// Threads: the recorder's calls on its threads; the view work is posted to
// the main thread (never run in place, so a recorder holding its picture
// lock never waits for the main thread). The pending rectangles sit under
// the widget's mutex, released before the mediator is called.
class CKLWidgetBackmonitorMac : public MacWidget<IKLWidgetBackmonitor, KLWidgetBackMonitorMediator>
{
public:
    static constexpr int kResizeMode = 0;
    // The desktop process's picture request (class 2, type 24).
    static constexpr std::uint8_t kPictureSizeRequestType = 24;

    CKLWidgetBackmonitorMac(std::weak_ptr<IControl> control, bool collapsed);

    void DesktopFormatChanged(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                              bool flag, bool requestSize) override;
    void InvalidateRect(const CRect& rect, bool post, bool flag) override;
    void InvalidateAll() override;
    CRect QueryRect() override { return {}; }
    void SessionRecorderStateChanged() override;

    // The header menu lives in the view controller. Main thread.
    std::vector<WidgetMenuEntry> GetMenuItems() const override;
    void OnWidgetMenuItem(std::uint32_t identifier) override;

    // The rectangles collected and not yet handed on; tests read them.
    std::vector<CRect> GetPendingRects() const;

private:
    std::shared_ptr<KLWidgetBackMonitorMediator> BackMonitorMediator() const;
    // Hands the collected rectangles to the mediator. Main thread.
    void FlushRects();

    mutable std::mutex m_rectsMutex;
    std::vector<CRect> m_pendingRects;
};

}  // namespace klgui
