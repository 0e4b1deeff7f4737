#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/application/qt/window/QtWindowView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowStack.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/menus/WindowsMenu.h"
#include "tests/platform/application/qt/QtViewFixture.h"

namespace klplatform
{
namespace
{

// Two windows with a menu bar of one menu, both listed in the Windows menu,
// drawn offscreen; the printer is off while a test runs.
class QtWindowsMenuTest : public QtViewFixture
{
protected:
    QtWindowsMenuTest()
    {
        for (const auto& window : {first, second})
        {
            WindowMenuEntry refresh;
            refresh.title = "Refresh";
            refresh.action = [] {};
            window->SetMenus({{"View", {refresh}}});
            window->Show();
            AddToWindowsMenu(window);
        }
    }
    ~QtWindowsMenuTest() override
    {
        RemoveFromWindowsMenu(first->GetNumber());
        RemoveFromWindowsMenu(second->GetNumber());
    }

    static QMenu* WindowsMenuOf(QWidget* widget)
    {
        auto* bar = widget ? widget->findChild<QMenuBar*>() : nullptr;
        if (!bar || bar->actions().isEmpty())
        {
            return nullptr;
        }
        QAction* last = bar->actions().back();
        return last->text() == "Windows" ? last->menu() : nullptr;
    }

    // The menu's entries as the printer writes them.
    static std::string AsPrinted(const QMenu& menu)
    {
        std::string text;
        for (const QAction* action : menu.actions())
        {
            text += (text.empty() ? "[" : " [") + action->text().toStdString() +
                    (action->isChecked() ? " (on)" : "") + "]";
        }
        return text;
    }

    static std::string PrintedLine(const HeadlessWindow& window)
    {
        for (const auto& [label, value] : MenuPrintedLines(window.GetState().menus))
        {
            if (label == "Menu Windows")
            {
                return value;
            }
        }
        return "(none)";
    }

    std::shared_ptr<HeadlessWindow> first = HeadlessWindow::Create("Desk One");
    std::shared_ptr<HeadlessWindow> second = HeadlessWindow::Create("Desk Two");
};

// The bar's last menu lists the same windows with the same mark as the
// printed line; choosing the other window there makes it the model's key
// window and raises and activates its widget.
TEST_F(QtWindowsMenuTest, TheMenuEqualsItsPrintedLineAndAChoiceRaisesTheWindow)
{
    QWidget* firstWidget = Shown(first);
    QWidget* secondWidget = Shown(second);
    ASSERT_NE(firstWidget, nullptr);
    ASSERT_NE(secondWidget, nullptr);
    QMenu* menu = WindowsMenuOf(firstWidget);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(PrintedLine(*first), "[Desk One (on)] [Desk Two]");
    EXPECT_EQ(AsPrinted(*menu), PrintedLine(*first));
    ASSERT_NE(WindowsMenuOf(secondWidget), nullptr);
    EXPECT_EQ(AsPrinted(*WindowsMenuOf(secondWidget)), PrintedLine(*second));

    for (const auto& [chooser, target] :
         {std::make_pair(first, second), std::make_pair(second, first)})
    {
        SCOPED_TRACE(target->GetTitle());
        QWidget* targetWidget = view->WidgetOf(target->GetNumber());
        QMenu* windows = WindowsMenuOf(view->WidgetOf(chooser->GetNumber()));
        ASSERT_NE(windows, nullptr);
        QAction* entry = nullptr;
        for (QAction* action : windows->actions())
        {
            if (action->text().toStdString() == target->GetTitle())
            {
                entry = action;
            }
        }
        ASSERT_NE(entry, nullptr);
        // A minimised window comes back as well.
        targetWidget->showMinimized();
        entry->trigger();
        EXPECT_EQ(KeyWindowNumber(), target->GetNumber());
        view->Flush();
        QApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QGuiApplication::focusWindow() == targetWidget->windowHandle(); }))
            << "the chosen window's widget is not the active one";
        EXPECT_FALSE(targetWidget->isMinimized());
    }
}

// The model's full screen shows the widget full screen, without its menu
// bar, and leaving it gives the widget its normal state and bar back; the
// printed line follows.
TEST_F(QtWindowsMenuTest, FullScreenTurnsOnAndOff)
{
    QWidget* widget = Shown(first);
    ASSERT_NE(widget, nullptr);
    const QRect normal = widget->geometry();
    for (const bool on : {true, false, true, false})
    {
        SCOPED_TRACE(on ? "on" : "off");
        first->SetFullScreen(on);
        view->Flush();
        EXPECT_TRUE(QTest::qWaitFor([&] { return widget->isFullScreen() == on; }));
        EXPECT_EQ(widget->windowState().testFlag(Qt::WindowFullScreen), on);
        // Also where no window manager places a full-screen window.
        EXPECT_EQ(widget->geometry(), on ? widget->screen()->geometry() : normal);
        const auto* bar = widget->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->isHidden(), on);
        testing::internal::CaptureStdout();
        first->Print();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.find("  Full screen: on\n") != std::string::npos, on) << printed;
    }
}

}  // namespace
}  // namespace klplatform
