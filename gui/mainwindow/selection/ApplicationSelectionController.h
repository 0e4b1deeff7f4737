#pragma once

#include <memory>

#include "gui/mainwindow/dialogs/DontGrabThisWindow.h"
#include "gui/mainwindow/selection/ApplicationSelection.h"

namespace klgui
{

// The overlay window of one screen while the user picks an application: a
// borderless, see-through floating window over the whole screen, without a
// shadow, on every desktop space (it stays put when the user switches
// spaces), with a white veil of opacity 0.1 and an ApplicationSelectionView
// as its content. Shown, it starts picking and keeps itself out of the
// screen image a partner sees (its number goes to
// "GrabExcludeWindowNrList"); the controller's end takes it out again.
// Main thread.
class ApplicationSelectionController : public ApplicationSelectionOverlay
{
public:
    static constexpr const char* kWindowTitle = "Application selection";
    static constexpr int kFloatingWindowLevel = 3;
    static constexpr double kVeilAlpha = 0.1;

    ApplicationSelectionController(
        const klplatform::WindowFrame& screen,
        const std::shared_ptr<klplatform::DistributedNotificationCenter>& center);
    ~ApplicationSelectionController() override;
    ApplicationSelectionController(const ApplicationSelectionController&) = delete;
    ApplicationSelectionController& operator=(const ApplicationSelectionController&) = delete;

    void ShowWindow() override;
    void CloseWindow() override;
    std::shared_ptr<ApplicationSelectionView> GetView() const override { return m_view; }
    const std::shared_ptr<klplatform::HeadlessWindow>& GetWindow() const { return m_window; }
    // The window's entry in the capture's exclusion list (its number once
    // shown); none after the controller's end.
    DontGrabThisWindow* GetDontGrabThisWindow() const { return m_dontGrabThisWindow.get(); }

private:
    const std::shared_ptr<klplatform::HeadlessWindow> m_window;
    const std::shared_ptr<ApplicationSelectionView> m_view;
    std::unique_ptr<DontGrabThisWindow> m_dontGrabThisWindow;
};

}  // namespace klgui
