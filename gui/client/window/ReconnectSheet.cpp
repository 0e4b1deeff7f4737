#include "gui/client/window/ReconnectSheet.h"

#include <utility>

#include "gui/mainwindow/session/ReconnectWindowController.h"

namespace klgui
{

ReconnectSheet::ReconnectSheet(std::weak_ptr<klplatform::HeadlessWindow> sessionWindow,
                               std::function<void()> closeSessionWindow)
    : m_sessionWindow(std::move(sessionWindow)), m_closeSessionWindow(std::move(closeSessionWindow))
{
}

ReconnectSheet::~ReconnectSheet() = default;

void ReconnectSheet::ShowReconnectWindow()
{
    if (!m_controller)
    {
        m_controller = ReconnectWindowController::InitWithClientWindow(m_sessionWindow.lock());
    }
    if (m_controller->IsSheet())
    {
        return;
    }
    // The controller owns the completion, and this object owns the
    // controller: the completion never outlives it.
    m_controller->BeginSheet([this](int code) { SheetDidEnd(code); });
}

void ReconnectSheet::HideReconnectWindow()
{
    if (const auto controller = std::move(m_controller))
    {
        m_controller = nullptr;
        controller->EndReconnectSheet();
    }
}

void ReconnectSheet::SheetDidEnd(int code)
{
    m_controller = nullptr;
    if (code == ReconnectWindowController::kCloseConnection && m_closeSessionWindow)
    {
        m_closeSessionWindow();
    }
}

}  // namespace klgui
