#include "platform/application/qt/DesktopView.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/MainLoopQt.h"
#include "platform/application/qt/QtWindowGrab.h"
#include "platform/application/qt/QtWindowView.h"
#include "platform/application/windows/WindowView.h"
#include "platform/machine/SystemLog.h"

namespace klplatform
{
namespace
{

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool IsOne(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

bool ChooseDesktopView(int& argc, char** argv)
{
    // Refuses with the reason until a desktop view starts.
    RegisterWindowGrabVerb({});
    bool headless = IsOne("KL_HEADLESS");
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--headless") == 0)
        {
            headless = true;
        }
        else
        {
            argv[kept++] = argv[i];
        }
    }
    if (kept < argc)
    {
        argv[kept] = nullptr;
        argc = kept;
    }
    return !headless && (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"));
}

namespace
{

// The Qt application, made once and never destroyed: Qt's own objects of
// the process are gone by the time the process's statics end, and a Qt
// application destroyed then crashes. The view ends with StopDesktopView.
QApplication* g_application = nullptr;
std::shared_ptr<QtWindowView> g_view;

}  // namespace

bool StartDesktopView(int& argc, char** argv)
{
    if (g_application)
    {
        return true;
    }
    g_application = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!MainLoop::InstallInstance(CreateQtMainLoop()))
    {
        WriteSystemLog(
            "The desktop view needs its own main loop, but the loop runs already: "
            "the windows stay on the terminal");
        return false;
    }
    g_view = std::make_shared<QtWindowView>();
    AddWindowView(g_view);
    RegisterWindowGrabVerb(g_view);
    SetWindowPrinting(IsOne("KL_PRINT_WINDOWS"));
    return true;
}

void StopDesktopView()
{
    if (!g_view)
    {
        return;
    }
    RemoveWindowView(g_view);
    SetWindowPrinting(true);
    g_view.reset();
}

}  // namespace klplatform
