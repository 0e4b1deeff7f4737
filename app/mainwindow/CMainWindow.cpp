#include "app/mainwindow/CMainWindow.h"

#include "core/logging/Logging.h"
#include "platform/process/SharedSlot.h"

namespace
{

klplatform::SharedSlot<CMainWindow> g_mainWindow;

}  // namespace

std::shared_ptr<CMainWindow> CMainWindow::Create()
{
    klhelper::Log(L"CMainWindow::Create()", klhelper::LogLevelInfo);
    return std::make_shared<CMainWindow>();
}

void CMainWindow::SetWindowController(std::shared_ptr<IMainWindowController> controller)
{
    m_controller = std::move(controller);
}

void CMainWindow::ShowWindow()
{
    if (m_controller)
    {
        m_controller->ShowWindow();
    }
}

bool CMainWindow::IsVisible() const
{
    return m_controller && m_controller->IsVisible();
}

void CMainWindow::Shutdown()
{
    klhelper::Log(L"CMainWindow::Shutdown()", klhelper::LogLevelInfo);
    m_controller.reset();
}

std::shared_ptr<CMainWindow> GetMainWindow()
{
    return g_mainWindow.Get();
}

void SetMainWindow(std::shared_ptr<CMainWindow> mainWindow)
{
    g_mainWindow.Set(std::move(mainWindow));
}
