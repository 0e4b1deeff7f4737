#include "gui/mainwindow/dialogs/KLWindowController.h"

#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

KLWindowController::KLWindowController(std::string title)
    : m_window(klplatform::HeadlessWindow::Create(std::move(title)))
{
    m_window->Center();
}

KLWindowController::~KLWindowController()
{
    // Someone may still hold the window: its buttons must not reach this
    // controller any more.
    m_window->SetButtons({});
    m_window->SetCloseHandler(nullptr);
    m_window->Hide();
}

void KLWindowController::ShowWindow()
{
    // The window does not hold its controller: a close after the controller
    // went away only hides it. (A controller not owned by a shared pointer
    // keeps the plain hiding close.)
    if (!weak_from_this().expired())
    {
        m_window->SetCloseHandler(
            [weak = weak_from_this(), window = std::weak_ptr<klplatform::HeadlessWindow>(m_window)]
            {
                if (const auto self = weak.lock())
                {
                    self->CloseButtonPressed();
                }
                else if (const auto orphan = window.lock())
                {
                    orphan->Hide();
                }
            });
    }
    m_window->Show();
}

void KLWindowController::Close()
{
    // WindowWillClose may drop the last reference to this controller.
    const auto keepAlive = weak_from_this().lock();
    WindowWillClose();
    m_window->Hide();
}

}  // namespace klgui
