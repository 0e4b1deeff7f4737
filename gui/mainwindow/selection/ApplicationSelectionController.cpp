#include "gui/mainwindow/selection/ApplicationSelectionController.h"

namespace klgui
{

ApplicationSelectionController::ApplicationSelectionController(
    const klplatform::WindowFrame& screen,
    const std::shared_ptr<klplatform::DistributedNotificationCenter>& center)
    : m_window(klplatform::HeadlessWindow::Create(kWindowTitle)),
      m_view(ApplicationSelectionView::Create({0, 0, screen.width, screen.height}, center)),
      m_dontGrabThisWindow(std::make_unique<DontGrabThisWindow>())
{
    m_window->SetFrame(screen);
    klplatform::WindowAppearance appearance;
    appearance.borderless = true;
    appearance.opaque = false;
    appearance.hasShadow = false;
    appearance.onAllSpaces = true;
    appearance.backgroundAlpha = kVeilAlpha;
    m_window->SetAppearance(appearance);
    m_window->SetLevel(kFloatingWindowLevel);
    m_window->GetContentView()->AddSubview(m_view);
}

ApplicationSelectionController::~ApplicationSelectionController()
{
    // Its own end takes the window's number out of the exclusion list.
    m_dontGrabThisWindow.reset();
    m_window->Hide();
}

void ApplicationSelectionController::ShowWindow()
{
    m_window->Show();
    m_view->SetSelecting(true);
    // Excluded from the capture once it is on screen, not when made.
    m_dontGrabThisWindow->SetWindowID(m_window->GetNumber());
}

void ApplicationSelectionController::CloseWindow()
{
    m_window->Hide();
}

}  // namespace klgui
