#include "app/mainwindow/IMainWindow.h"

#include <mutex>

#include "platform/process/SharedSlot.h"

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
