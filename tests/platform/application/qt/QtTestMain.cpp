// The entry point of the desktop view's tests: a home of its own, as every
// test binary has, and the Qt application, drawn offscreen unless the
// environment names another platform (xvfb-run gives a real X server).

#include <QApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/application/qt/desktop/QtHelperThreadsEnd.h"
#include "tests/support/ProcessStateRestorer.h"
#include "tests/support/TestHome.h"
#include "tests/support/TestRunOptions.h"

int main(int argc, char** argv)
{
    const kltest::TestHome home;
    if (!home.IsReady())
    {
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt's runtime folder inside the home, not one of its own in /tmp.
    const std::string runtime = std::string(std::getenv("KL_HOME")) + "/runtime";
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr && mkdir(runtime.c_str(), 0700) == 0)
    {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    testing::InitGoogleTest(&argc, argv);
    kltest::SettleTestRunOptions();
    kltest::InstallProcessStateRestorer();
    // As the desktop view: the exit waits for Qt's helper threads to be
    // gone before the leak check looks.
    klplatform::WaitAtExitForQtBusThread();
    const QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int result = RUN_ALL_TESTS();
    // The raster painter fills large areas on Qt's global thread pool. Its
    // threads end here, not while the pool's static is destroyed at exit.
    klplatform::EndQtPoolThreads();
    return result;
}
