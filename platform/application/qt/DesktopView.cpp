#include "platform/application/qt/DesktopView.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/MainLoopQt.h"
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

// The Qt application and the view, kept to the end of the process. Made
// before the main loop that it installs, so it ends after that loop; the
// view leaves the window views before the application goes, since windows
// that outlive it must not reach its widgets.
struct DesktopViewHolder
{
    std::unique_ptr<QApplication> application;
    std::shared_ptr<QtWindowView> view;

    ~DesktopViewHolder()
    {
        if (view)
        {
            RemoveWindowView(view);
            SetWindowPrinting(true);
        }
        view.reset();
        application.reset();
    }
};

bool StartDesktopView(int& argc, char** argv)
{
    static DesktopViewHolder holder;
    if (holder.application)
    {
        return true;
    }
    holder.application = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!MainLoop::InstallInstance(CreateQtMainLoop()))
    {
        WriteSystemLog(
            "The desktop view needs its own main loop, but the loop runs already: "
            "the windows stay on the terminal");
        holder.application.reset();
        return false;
    }
    holder.view = std::make_shared<QtWindowView>();
    AddWindowView(holder.view);
    SetWindowPrinting(IsOne("KL_PRINT_WINDOWS"));
    return true;
}

}  // namespace klplatform
