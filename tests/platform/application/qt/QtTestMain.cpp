// The entry point of the desktop view's tests: a home of its own, as every
// test binary has, and the Qt application, drawn offscreen unless the
// environment names another platform (xvfb-run gives a real X server).

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/TestHome.h"

int main(int argc, char** argv)
{
    const kltest::TestHome home;
    if (!home.IsReady())
    {
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    const QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
