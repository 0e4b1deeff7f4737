#include "platform/application/qt/DesktopView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QThread>
#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/notifications/UserNotificationCenter.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "platform/application/qt/ApplicationIcon.h"
#include "platform/application/qt/MainLoopQt.h"
#include "platform/application/qt/QtKeystrokeVerb.h"
#include "platform/application/qt/QtWebEngineLoader.h"
#include "platform/application/qt/desktop/QtClipboardBridge.h"
#include "platform/application/qt/desktop/QtHelperThreadsEnd.h"
#include "platform/application/qt/desktop/QtNotificationPresenter.h"
#include "platform/application/qt/window/QtScreenRoom.h"
#include "platform/application/qt/window/QtWindowGrab.h"
#include "platform/application/qt/window/QtWindowView.h"
#include "platform/application/services/UrlOpener.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/machine/SystemLog.h"

namespace klplatform
{
namespace
{

bool IsOne(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The Qt application, made once and never destroyed: Qt's own objects of
// the process are gone by the time the process's statics end, and a Qt
// application destroyed then crashes. The view ends with StopDesktopView.
QApplication* g_application = nullptr;
std::shared_ptr<QtWindowView> g_view;
std::shared_ptr<QtNotificationPresenter> g_notifications;
std::unique_ptr<QtClipboardBridge> g_clipboard;

// The desktop's side of the model beside its windows: notices shown by the
// status item's tray icon, the desktop's clipboard in step with the
// pasteboard.
void StartDesktopServices()
{
    const std::weak_ptr<QtWindowView> view = g_view;
    g_notifications = std::make_shared<QtNotificationPresenter>(
        UserNotificationCenter::Default(),
        [view]() -> QSystemTrayIcon*
        {
            const auto shown = view.lock();
            return shown ? shown->FirstTrayIcon() : nullptr;
        });
    UserNotificationCenter::Default().SetPresenter(g_notifications);
    g_clipboard = std::make_unique<QtClipboardBridge>(Pasteboard::General());
    StartWebViews();
    // Qt reaches the desktop's own ways to open a folder or an address
    // (the portal, the desktop's opener) where xdg-open may be missing; its
    // services run on the main thread only.
    SetDesktopUrlOpener(
        [](const std::string& url)
        {
            return QThread::currentThread() == QCoreApplication::instance()->thread() &&
                   QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
        });
}

void StopDesktopServices()
{
    SetDesktopUrlOpener({});
    StopWebViews();
    UserNotificationCenter::Default().SetPresenter({});
    g_notifications.reset();
    g_clipboard.reset();
}

}  // namespace

bool StartDesktopView(int& argc, char** argv)
{
    if (g_application)
    {
        return true;
    }
    // Before the application: the exit then waits for the bus thread that
    // the application's accessibility bridge starts.
    WaitAtExitForQtBusThread();
    g_application = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Every window shows the application's icon: the installed theme's
    // (share/icons/hicolor) where there is one, else the drawn picture. The
    // desktop entry's name lets a Wayland compositor match the windows to
    // the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.kolmarinth.Kolmarinth"));
    QApplication::setWindowIcon(ApplicationIcon());
    if (!MainLoop::InstallInstance(CreateQtMainLoop()))
    {
        WriteSystemLog(
            "The desktop view needs its own main loop, but the loop runs already: "
            "the windows stay on the terminal");
        return false;
    }
    // The windows' model lays them out on the primary screen, in its room.
    WatchModelScreenRoom();
    g_view = std::make_shared<QtWindowView>();
    AddWindowView(g_view);
    RegisterWindowGrabVerb(g_view);
    RegisterKeystrokeVerb(g_view);
    SetWindowPrinting(IsOne("KL_PRINT_WINDOWS"));
    StartDesktopServices();
    return true;
}

void StopDesktopView()
{
    if (!g_view)
    {
        return;
    }
    StopDesktopServices();
    RemoveWindowView(g_view);
    SetWindowPrinting(true);
    g_view.reset();
    // The raster painter's helper threads of Qt's global pool end now, not
    // while the pool's static is destroyed at exit, where a thread may still
    // be ending as the leak check of a checked build looks.
    EndQtPoolThreads();
}

}  // namespace klplatform

// The window module's entry (the application loads the module with dlopen
// and looks these up by name): C names, so that no C++ mangling has to
// agree between the two.
extern "C" __attribute__((visibility("default"))) bool kl_start_desktop_view(int* argc, char** argv)
{
    return klplatform::StartDesktopView(*argc, argv);
}

extern "C" __attribute__((visibility("default"))) void kl_stop_desktop_view()
{
    klplatform::StopDesktopView();
}
