#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gui/mainwindow/selection/ApplicationSelectionView.h"
#include "platform/application/notifications/DistributedNotificationCenter.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

// One screen's overlay of the application selection: a borderless,
// transparent floating window over the whole screen whose content is an
// ApplicationSelectionView; shown, it starts picking and keeps itself out of
// the screen image a partner sees. Main thread.
class ApplicationSelectionOverlay
{
public:
    virtual ~ApplicationSelectionOverlay() = default;
    virtual void ShowWindow() = 0;
    virtual void CloseWindow() = 0;
    virtual std::shared_ptr<ApplicationSelectionView> GetView() const = 0;
};

// Lets the user pick one application on screen through an overlay on every
// online display (see ApplicationSelectionView); the pick lands in the user
// default "ApplicationSelectionPID", 0 for none. Starting again reuses the
// overlays. Main thread.
class ApplicationSelection
{
public:
    // The overlay of one screen, given the screen's frame.
    using OverlayFactory = std::function<std::shared_ptr<ApplicationSelectionOverlay>(
        const klplatform::WindowFrame& screen,
        const std::shared_ptr<klplatform::DistributedNotificationCenter>& center)>;
    // Replaces how overlays are made (empty: headless windows of this
    // layer, one per display).
    static void SetOverlayFactory(OverlayFactory factory);

    // One overlay per online display, in the displays' order; `center`
    // carries the updates of the picked application's windows (may be
    // none).
    explicit ApplicationSelection(
        std::shared_ptr<klplatform::DistributedNotificationCenter> center);
    // Stops.
    ~ApplicationSelection();
    ApplicationSelection(const ApplicationSelection&) = delete;
    ApplicationSelection& operator=(const ApplicationSelection&) = delete;

    // Shows every overlay, picking.
    void Start();
    // No application picked; every overlay closes.
    void Stop();

    const std::vector<std::shared_ptr<ApplicationSelectionOverlay>>& GetAppSelConArray() const
    {
        return m_appSelConArray;
    }

private:
    std::vector<std::shared_ptr<ApplicationSelectionOverlay>> m_appSelConArray;
};

}  // namespace klgui
