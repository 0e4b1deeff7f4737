// The waiting room as the desktop view draws it: its busy bar moves while a
// person can see it, and the window neither repaints nor wakes the main
// thread for it while it is minimised or hidden.

#include <QApplication>
#include <QEvent>
#include <QProgressBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "gui/client/window/WaitingRoomController.h"
#include "platform/application/qt/viewkinds/QtProgressBar.h"
#include "platform/application/qt/window/QtWindowView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"

namespace klgui
{
namespace
{

// Counts, over the whole application, the paints of one widget and every
// timer that fired.
class WakeupCounter final : public QObject
{
public:
    explicit WakeupCounter(const QWidget* watched) : m_watched(watched)
    {
        qApp->installEventFilter(this);
    }
    ~WakeupCounter() override { qApp->removeEventFilter(this); }

    int paints = 0;
    int timers = 0;

    // The counts over a second of the event loop.
    void CountASecond()
    {
        paints = 0;
        timers = 0;
        QTest::qWait(1000);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        paints += object == m_watched && event->type() == QEvent::Paint ? 1 : 0;
        timers += event->type() == QEvent::Timer ? 1 : 0;
        return false;
    }

private:
    const QWidget* m_watched;
};

class WaitingRoomQtTest : public ::testing::Test
{
protected:
    WaitingRoomQtTest() : view(std::make_shared<klplatform::QtWindowView>())
    {
        klplatform::AddWindowView(view);
        klplatform::SetWindowPrinting(false);
    }
    ~WaitingRoomQtTest() override
    {
        klplatform::RemoveWindowView(view);
        klplatform::SetWindowPrinting(true);
    }

    std::shared_ptr<klplatform::QtWindowView> view;
};

TEST_F(WaitingRoomQtTest, TheBusyBarMovesOnlyWhileTheWindowIsOnScreen)
{
    auto content = std::make_shared<RemoteControlWaitingRoomViewController>();
    content->SetConnectingTo(L"Ann");
    const auto room = std::make_shared<WaitingRoomController>(content);
    room->ShowWindow();
    view->Flush();
    QWidget* const window = view->WidgetOf(room->GetWindow()->GetNumber());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* const bar = window->findChild<klplatform::QtProgressBar*>();
    ASSERT_NE(bar, nullptr);
    WakeupCounter counter(bar);

    // Shown: the sweep's ten steps a second, each one drawn.
    EXPECT_TRUE(bar->IsSweeping());
    counter.CountASecond();
    EXPECT_GE(counter.paints, 3);
    EXPECT_LE(counter.paints, 13);

    // Minimised, the window keeps its widgets "visible" to Qt: the sweep
    // must stop all the same, and nothing else may tick in its place.
    window->showMinimized();
    QApplication::processEvents();
    EXPECT_FALSE(bar->IsSweeping());
    counter.CountASecond();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_LE(counter.timers, 1) << "the main thread woke for a window no one sees";

    window->showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(bar->IsSweeping());

    // Hidden by the model, as when the session's window takes its place.
    room->GetWindow()->Hide();
    view->Flush();
    EXPECT_FALSE(bar->IsSweeping());
    counter.CountASecond();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_LE(counter.timers, 1);
}

}  // namespace
}  // namespace klgui
