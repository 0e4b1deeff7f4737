// A window the model places itself (a popover) stands where its frame says
// on the desktop, and inside the screen whatever the frame.
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/application/desktop/Displays.h"
#include "platform/application/qt/window/QtScreenRoom.h"
#include "platform/application/qt/window/QtWindowPlacement.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "tests/platform/application/qt/QtViewFixture.h"

namespace klplatform
{
namespace
{

std::string Describe(const QRect& rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
           std::to_string(rect.width()) + "x" + std::to_string(rect.height());
}

TEST(QtWindowPlacementTest, ARectIsMovedInsideTheAreaWithoutChangingItsSize)
{
    const QRect area(100, 50, 800, 600);
    struct Case
    {
        const char* what;
        QRect rect;
        QRect kept;
    };
    const std::vector<Case> cases = {
        {"inside", {200, 100, 300, 200}, {200, 100, 300, 200}},
        {"across the left", {60, 100, 300, 200}, {100, 100, 300, 200}},
        {"across the right", {700, 100, 300, 200}, {600, 100, 300, 200}},
        {"across the top", {200, 0, 300, 200}, {200, 50, 300, 200}},
        {"across the bottom", {200, 500, 300, 200}, {200, 450, 300, 200}},
        {"beyond a corner", {-900, 2000, 300, 200}, {100, 450, 300, 200}},
        {"wider and taller", {-10, -10, 1000, 700}, {100, 50, 1000, 700}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(Describe(KeptInside(test.rect, area)), Describe(test.kept));
    }
}

// The model's displays are the Qt screen, so that a model frame and the
// desktop's rectangle compare by a flip.
class QtWindowPlacementViewTest : public QtViewFixture
{
protected:
    QtWindowPlacementViewTest() : screen(QApplication::primaryScreen()->availableGeometry())
    {
        SetOnlineDisplays(
            {{0, 0, static_cast<double>(screen.width()), static_cast<double>(screen.height())}});
    }
    ~QtWindowPlacementViewTest() override { SetOnlineDisplays({}); }

    // The desktop's frame around a window is known once it drew one, as
    // around the program's first window before any panel: shown here, so
    // that a case does not depend on the tests that ran before it.
    void ShowAFirstWindow()
    {
        const auto first = HeadlessWindow::Create("First");
        first->SetFrame({100, 100, 200, 100});
        first->Show();
        ASSERT_NE(Shown(first), nullptr);
        QCoreApplication::processEvents();
        ASSERT_GT(KnownWindowDecoration(), 0) << "the offscreen frame is known";
        first->Hide();
        view->Flush();
    }

    const QRect screen;
};

TEST_F(QtWindowPlacementViewTest, APopoverStandsAtItsFrameInsideTheScreenAtEachEdge)
{
    ASSERT_TRUE(screen.topLeft().isNull()) << Describe(screen);
    const double width = screen.width();
    const double height = screen.height();
    const auto popover = HeadlessWindow::Create("Devices");
    popover->SetTransient(true);
    const auto pick = std::make_shared<ButtonView>("Pick");
    pick->SetFrame({10, 10, 90, 32});
    popover->GetContentView()->AddSubview(pick);
    // The widget may be a little larger than the model's frame (what its
    // content asks for): at the right or bottom edge it is its own size
    // that stands flush with the screen's.
    constexpr int kFlush = -1;
    struct Case
    {
        const char* what;
        WindowFrame frame;
        // Where its top left corner stands on the desktop.
        int left;
        int top;
    };
    const int below = static_cast<int>(height) - 320;
    const std::vector<Case> cases = {
        {"in the middle", {300, 200, 200, 120}, 300, below},
        {"on the left edge", {0, 200, 200, 120}, 0, below},
        {"on the right edge", {width - 200, 200, 200, 120}, kFlush, below},
        {"on the bottom edge", {300, 0, 200, 120}, 300, kFlush},
        {"on the top edge", {300, height - 120, 200, 120}, 300, 0},
        {"across the left", {-150, 200, 200, 120}, 0, below},
        {"across the right", {width - 50, 200, 200, 120}, kFlush, below},
        {"across the bottom", {300, -100, 200, 120}, 300, kFlush},
        {"across the top", {300, height - 20, 200, 120}, 300, 0},
        {"beyond the bottom right", {width + 400, -500, 200, 120}, kFlush, kFlush},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        popover->SetFrame(test.frame);
        popover->Show();
        QWidget* widget = Shown(popover);
        ASSERT_NE(widget, nullptr);
        const QRect placed = widget->frameGeometry();
        EXPECT_TRUE(screen.contains(placed)) << Describe(placed) << " in " << Describe(screen);
        const QPoint expected(
            test.left == kFlush ? screen.right() + 1 - placed.width() : test.left,
            test.top == kFlush ? screen.bottom() + 1 - placed.height() : test.top);
        EXPECT_EQ(placed.topLeft(), expected) << Describe(placed);
        popover->Hide();
        view->Flush();
    }
}

// A window the program places (a control panel at the screen's top right)
// stands there, inside the screen's visible part although its menu bar
// makes it taller than its frame, and follows its frame as the program
// moves it; a person's own place stays until the program moves it again.
TEST_F(QtWindowPlacementViewTest, AWindowShownAtItsFrameStandsThereAndFollowsIt)
{
    ASSERT_TRUE(screen.topLeft().isNull()) << Describe(screen);
    ASSERT_NO_FATAL_FAILURE(ShowAFirstWindow());
    const double width = screen.width();
    const double height = screen.height();
    const auto panel = HeadlessWindow::Create("Panel");
    const auto line = std::make_shared<TextView>("Session", "Remote control");
    line->SetFrame({10, 100, 200, 20});
    panel->GetContentView()->AddSubview(line);
    panel->SetMenus({{"Functions", {}}});
    // At the top right, as tall as the screen.
    panel->SetFrame({width - 281, 0, 281, height});
    panel->ShowAtFrame();
    panel->Show();
    QWidget* widget = Shown(panel);
    ASSERT_NE(widget, nullptr);
    QCoreApplication::processEvents();
    QRect placed = widget->frameGeometry();
    EXPECT_TRUE(screen.contains(placed)) << Describe(placed) << " in " << Describe(screen);
    EXPECT_EQ(placed.right(), screen.right()) << Describe(placed);
    EXPECT_EQ(placed.top(), 0) << Describe(placed);

    // A person moves it; the program then moves the frame down the edge.
    widget->move(40, 30);
    QCoreApplication::processEvents();
    panel->SetFrame({width - 281, 0, 281, height - 200});
    Shown(panel);
    QCoreApplication::processEvents();
    placed = widget->frameGeometry();
    // Its frame's top 200 points down, as far as its own height leaves room.
    EXPECT_EQ(placed.right(), screen.right()) << Describe(placed);
    EXPECT_GT(placed.top(), 150) << Describe(placed);
    EXPECT_LE(placed.top(), 200) << Describe(placed);
    EXPECT_TRUE(screen.contains(placed)) << Describe(placed);
    panel->Hide();
    view->Flush();
}

// The model's visible frame leaves room for what the desktop adds to a
// window placed at its frame (its menu bar, a title bar), so that a control
// panel arranged as tall as that frame fits the screen whole, on a screen
// taller than the desktop view's largest first window too; one taller than
// even that room fits the screen and scrolls. The desktop's panels are off
// the frame.
TEST_F(QtWindowPlacementViewTest, APanelAsTallAsTheVisibleFrameFitsTheScreenWhole)
{
    WatchModelScreenRoom();
    // Whatever this test ends with, later tests find the default screen.
    struct Restore
    {
        ~Restore() { SetMainScreenReservedEdges({}); }
    } restore;
    ASSERT_NO_FATAL_FAILURE(ShowAFirstWindow());
    const QRect whole = QApplication::primaryScreen()->geometry();
    const WindowFrame visible = GetVisibleDisplayFrames().front();
    EXPECT_EQ(whole.height() - (visible.y + visible.height), screen.top());
    EXPECT_LT(visible.height, screen.height()) << "room for the menu bar";
    const struct
    {
        const char* what;
        double height;
        bool scrolls;
    } cases[] = {
        {"as tall as the visible frame", visible.height, false},
        {"taller than the screen", visible.height + 300, true},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        const auto panel = HeadlessWindow::Create("Panel");
        // Its views from its top to its bottom edge.
        const auto header = std::make_shared<TextView>("Session", "Remote control");
        header->SetFrame({10, test.height - 24, 200, 20});
        panel->GetContentView()->AddSubview(header);
        const auto close = std::make_shared<ButtonView>("Close");
        close->SetFrame({200, 4, 60, 24});
        panel->GetContentView()->AddSubview(close);
        panel->SetMenus({{"Functions", {}}});
        panel->SetFrame({visible.x + visible.width - 281, visible.y + visible.height - test.height,
                         281, test.height});
        panel->ShowAtFrame();
        panel->Show();
        QWidget* widget = Shown(panel);
        ASSERT_NE(widget, nullptr);
        QCoreApplication::processEvents();
        const QRect placed = widget->frameGeometry();
        EXPECT_TRUE(screen.contains(placed)) << Describe(placed) << " in " << Describe(screen);
        EXPECT_EQ(placed.top(), screen.top()) << Describe(placed);
        auto* area = widget->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->verticalScrollBar()->isVisible(), test.scrolls) << Describe(placed);
        panel->Hide();
        view->Flush();
    }
}

// The desktop places the popover's parent where it likes (or a person moves
// it): the popover keeps the model's offset from its parent, inside the
// screen, and follows the parent as it moves.
TEST_F(QtWindowPlacementViewTest, APopoverHangsFromItsParentWhereverTheDesktopPutIt)
{
    const auto parent = HeadlessWindow::Create("Session Toolbar");
    parent->SetFrame({100, 200, 400, 300});
    const auto devices = std::make_shared<ButtonView>("Devices");
    devices->SetFrame({300, 230, 60, 32});
    parent->GetContentView()->AddSubview(devices);
    parent->Show();
    QWidget* parentWidget = Shown(parent);
    ASSERT_NE(parentWidget, nullptr);

    const auto popover = HeadlessWindow::Create("Devices");
    popover->SetTransient(true);
    const auto pick = std::make_shared<ButtonView>("Pick");
    pick->SetFrame({10, 10, 90, 32});
    popover->GetContentView()->AddSubview(pick);
    // Below the button: 300 points right of the parent's left edge, 70
    // below its top.
    popover->SetFrame({400, 200 + 300 - 70 - 120, 200, 120});
    parent->AddChildWindow(popover->GetNumber());
    struct Case
    {
        const char* what;
        QPoint parentAt;
        QPoint offset;
    };
    const std::vector<Case> cases = {
        {"the parent near the top left", {40, 30}, {300, 70}},
        // Its popover would cross both edges.
        {"the parent partly off the bottom right corner",
         {screen.width() - 410, screen.height() - 100},
         {0, 0}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        parentWidget->move(test.parentAt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return parentWidget->pos() == test.parentAt; }, 5000));
        popover->Show();
        QWidget* widget = Shown(popover);
        ASSERT_NE(widget, nullptr);
        const QRect placed = widget->frameGeometry();
        EXPECT_TRUE(screen.contains(placed)) << Describe(placed) << " in " << Describe(screen);
        if (!test.offset.isNull())
        {
            EXPECT_EQ(placed.topLeft() - parentWidget->geometry().topLeft(), test.offset)
                << Describe(placed) << " beside " << Describe(parentWidget->geometry());
        }
        else
        {
            EXPECT_EQ(placed.right(), screen.right()) << Describe(placed);
            EXPECT_EQ(placed.bottom(), screen.bottom()) << Describe(placed);
        }
        popover->Hide();
        view->Flush();
    }

    // A person drags the parent: the shown popover goes with it.
    parentWidget->move(40, 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return parentWidget->pos() == QPoint(40, 30); }, 5000));
    popover->Show();
    QWidget* widget = Shown(popover);
    ASSERT_NE(widget, nullptr);
    parentWidget->move(140, 90);
    ASSERT_TRUE(QTest::qWaitFor([&] { return parentWidget->pos() == QPoint(140, 90); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return widget->pos() - parentWidget->geometry().topLeft() == QPoint(300, 70); },
        5000))
        << Describe(widget->frameGeometry()) << " beside " << Describe(parentWidget->geometry());
    popover->Hide();
    parent->RemoveChildWindow(popover->GetNumber());
    parent->Hide();
    view->Flush();
}

}  // namespace
}  // namespace klplatform
