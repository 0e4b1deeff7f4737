#include "app/mainwindow/CMainWindow.h"

#include <mutex>

#include "core/Logging.h"

namespace
{

std::mutex g_mainWindowMutex;
std::shared_ptr<CMainWindow> g_mainWindow;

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
    std::lock_guard<std::mutex> lock(g_mainWindowMutex);
    return g_mainWindow;
}

void SetMainWindow(std::shared_ptr<CMainWindow> mainWindow)
{
    std::shared_ptr<CMainWindow> previous;
    std::lock_guard<std::mutex> lock(g_mainWindowMutex);
    previous.swap(g_mainWindow);
    g_mainWindow = std::move(mainWindow);
}
