#include "app/mainwindow/IMainWindow.h"

#include <mutex>

#include "app/mainwindow/TrayNotification.h"
#include "core/logging/Logging.h"
#include "platform/process/SharedSlot.h"

void IMainWindow::ShowTrayNotification(const std::shared_ptr<klgui::TrayNotificationData>& data)
{
    klhelper::Log(klhelper::LogFormat(L"IMainWindow::ShowTrayNotification: no notification "
                                      L"windows; not shown: %1%") %
                      (data ? data->text : std::wstring()),
                  klhelper::LogLevelWarning);
}

void IMainWindow::DismissTrayNotification(std::uint32_t) {}

namespace
{

klplatform::SharedSlot<IMainWindow> g_mainWindow;

}  // namespace

std::shared_ptr<IMainWindow> GetMainWindow()
{
    return g_mainWindow.Get();
}

void SetMainWindow(std::shared_ptr<IMainWindow> mainWindow)
{
    g_mainWindow.Set(std::move(mainWindow));
}

namespace
{

std::mutex g_hooksMutex;
MainWindowDelegateHooks g_hooks;

}  // namespace

MainWindowDelegateHooks GetMainWindowDelegateHooks()
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    return g_hooks;
}

void SetMainWindowDelegateHooks(MainWindowDelegateHooks hooks)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_hooks = std::move(hooks);
}
