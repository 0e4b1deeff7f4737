// The entry point of the browser engine's tests: a home of its own, the
// engine started once the Qt application is made, drawn offscreen.

#include <QApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/application/qt/desktop/QtHelperThreadsEnd.h"
#include "platform/application/qt/webengine/QtEngineWebView.h"
#include "tests/support/TestHome.h"

int main(int argc, char** argv)
{
    const kltest::TestHome home;
    if (!home.IsReady())
    {
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string runtime = std::string(std::getenv("KL_HOME")) + "/runtime";
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr && mkdir(runtime.c_str(), 0700) == 0)
    {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    testing::InitGoogleTest(&argc, argv);
    klplatform::WaitAtExitForQtBusThread();
    const QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The web views the windows make are the engine's, started after the
    // Qt application as the window module starts it.
    klplatform::QtWebEngine engine;
    klplatform::StartWebEngine(engine);
    klplatform::UseWebEngine(engine);
    klplatform::StartWebViews();
    const int result = RUN_ALL_TESTS();
    klplatform::StopWebViews();
    klplatform::EndQtPoolThreads();
    return result;
}
