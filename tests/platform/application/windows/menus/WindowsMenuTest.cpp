#include "platform/application/windows/menus/WindowsMenu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowStack.h"
#include "platform/application/windows/WindowView.h"

namespace klplatform
{
namespace
{

// A window with a menu bar of one menu, shown.
std::shared_ptr<HeadlessWindow> WindowWithMenuBar(const std::string& title)
{
    const auto window = HeadlessWindow::Create(title);
    WindowMenuEntry refresh;
    refresh.title = "Refresh";
    refresh.action = [] {};
    window->SetMenus({{"View", {refresh}}});
    window->Show();
    return window;
}

std::optional<std::string> WindowsMenuLine(const HeadlessWindow& window)
{
    for (const auto& [label, value] : MenuPrintedLines(window.GetState().menus))
    {
        if (label == "Menu Windows")
        {
            return value;
        }
    }
    return std::nullopt;
}

// A view whose printed line takes another window off the menu, once, as a
// line that looks up a session can be the last to let go of it, and the
// session's end closes its panel.
class MenuChangingLineView : public HeadlessView
{
public:
    std::optional<std::pair<std::string, std::string>> PrintedLine() const override
    {
        if (const std::int64_t number = m_remove.exchange(0))
        {
            RemoveFromWindowsMenu(number);
        }
        return std::make_pair(std::string("Line"), std::string("shown"));
    }
    void RemoveOnNextPrint(std::int64_t number)
    {
        m_remove = number;
        StateChanged();
    }

private:
    mutable std::atomic<std::int64_t> m_remove{0};
};

class WindowsMenuTest : public testing::Test
{
protected:
    void SetUp() override { SetWindowPrinting(false); }
    void TearDown() override { SetWindowPrinting(true); }
};

// The menu bar ends with the listed windows by title, its own window ticked;
// a title change, a removal and a destroyed window show at once in every
// menu bar, and a window without menus gets none.
TEST_F(WindowsMenuTest, ListsTheListedWindowsByTitleInEveryMenuBar)
{
    const auto remote = WindowWithMenuBar("Remote 1");
    EXPECT_EQ(WindowsMenuLine(*remote), "none");
    AddToWindowsMenu(remote);
    auto files = HeadlessWindow::Create("Files of partner");
    files->Show();
    AddToWindowsMenu(files);
    EXPECT_EQ(WindowsMenuLine(*remote), "[Remote 1 (on)] [Files of partner]");
    EXPECT_EQ(WindowsMenuLine(*files), std::nullopt) << "a window without a menu bar";

    const auto other = WindowWithMenuBar("Remote 2");
    EXPECT_EQ(WindowsMenuLine(*other), "[Remote 1] [Files of partner]");
    AddToWindowsMenu(other);
    AddToWindowsMenu(remote);  // already listed: keeps its place
    EXPECT_EQ(WindowsMenuLine(*other), "[Remote 1] [Files of partner] [Remote 2 (on)]");

    files->SetTitle("Files of Ada");
    EXPECT_EQ(WindowsMenuLine(*remote), "[Remote 1 (on)] [Files of Ada] [Remote 2]");
    RemoveFromWindowsMenu(other->GetNumber());
    EXPECT_EQ(WindowsMenuLine(*remote), "[Remote 1 (on)] [Files of Ada]");
    const std::int64_t filesNumber = files->GetNumber();
    files.reset();
    EXPECT_FALSE(IsInWindowsMenu(filesNumber));
    EXPECT_EQ(WindowsMenuLine(*remote), "[Remote 1 (on)]");
    RemoveFromWindowsMenu(remote->GetNumber());
}

// "choose <window> Windows > <title>" raises that window: it becomes the key
// and the front window, and a listed window that was hidden is shown again.
TEST_F(WindowsMenuTest, ChoosingAnEntryRaisesItsWindow)
{
    const auto remote = WindowWithMenuBar("Raise Remote");
    AddToWindowsMenu(remote);
    const auto files = HeadlessWindow::Create("Raise Files");
    AddToWindowsMenu(files);
    MakeKeyAndOrderFront(remote->GetNumber());

    const struct
    {
        std::string line;
        std::int64_t key;
    } cases[] = {
        {"choose Raise Remote Windows > Raise Files", files->GetNumber()},
        {"choose Raise Remote Windows > Raise Remote", remote->GetNumber()},
    };
    for (const auto& step : cases)
    {
        SCOPED_TRACE(step.line);
        const WindowCommandAnswer answer = HandleWindowCommandLine(step.line);
        EXPECT_TRUE(answer.acted) << answer.refusal;
        EXPECT_EQ(KeyWindowNumber(), step.key);
        EXPECT_EQ(FrontWindowNumber(), step.key);
    }
    EXPECT_TRUE(files->IsVisible());

    RemoveFromWindowsMenu(files->GetNumber());
    const WindowCommandAnswer gone =
        HandleWindowCommandLine("choose Raise Remote Windows > Raise Files");
    EXPECT_FALSE(gone.acted);
    EXPECT_NE(gone.refusal.find("no entry \"Raise Files\" in Windows"), std::string::npos)
        << gone.refusal;
    RemoveFromWindowsMenu(remote->GetNumber());
}

// Two threads list, rename, hide and take off their windows while a third
// reads every menu bar and chooses from it: every window's menu is built
// outside its own lock, so none of them waits for another for ever, and at
// the end each menu bar lists exactly what is listed.
TEST_F(WindowsMenuTest, WindowsShownAndClosedOnTwoThreadsWhileMenusPrintDoNotDeadlock)
{
    const auto reader = WindowWithMenuBar("Stress Reader");
    std::atomic<bool> stop{false};
    const auto churn = [](const std::string& name)
    {
        for (int round = 0; round < 100; ++round)
        {
            const auto window = WindowWithMenuBar(name);
            AddToWindowsMenu(window);
            window->SetTitle(name + " " + std::to_string(round));
            std::string why;
            window->ChooseMenuEntry({"Windows", name + " " + std::to_string(round)}, why);
            window->Hide();
            RemoveFromWindowsMenu(window->GetNumber());
        }
    };
    auto done = std::async(std::launch::async,
                           [&]
                           {
                               std::thread first(churn, "Stress A");
                               std::thread second(churn, "Stress B");
                               std::thread printer(
                                   [&]
                                   {
                                       while (!stop)
                                       {
                                           for (const auto& window : HeadlessWindow::All())
                                           {
                                               // Rebuilds its menus, then reads
                                               // the menu bar as the views do.
                                               std::string why;
                                               window->ChooseMenuEntry({"View", "Refresh"}, why);
                                               (void)window->GetState();
                                           }
                                       }
                                   });
                               first.join();
                               second.join();
                               stop = true;
                               printer.join();
                           });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        // The threads cannot be joined: end the run with a clear reason.
        std::cerr << "the Windows menu deadlocked\n";
        std::abort();
    }
    EXPECT_EQ(WindowsMenuLine(*reader), "none");
}

// A window whose own printing ends another window's place in the menu
// waits for no window's mutex (its own is held), and every menu follows once
// the loop runs.
TEST_F(WindowsMenuTest, AChangeMadeWhileTheWindowPrintsReachesItsMenuAfterThePrint)
{
    const auto window = WindowWithMenuBar("Meeting panel");
    AddToWindowsMenu(window);
    const auto other = WindowWithMenuBar("Remote 2");
    AddToWindowsMenu(other);
    const auto line = std::make_shared<MenuChangingLineView>();
    window->GetContentView()->AddSubview(line);
    ASSERT_EQ(WindowsMenuLine(*window), "[Meeting panel (on)] [Remote 2]");

    auto printed =
        std::async(std::launch::async, [&] { line->RemoveOnNextPrint(other->GetNumber()); });
    ASSERT_EQ(printed.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the window waits for its own mutex";
    EXPECT_FALSE(IsInWindowsMenu(other->GetNumber()));
    // The loop tells the windows; it ends after what is queued.
    MainLoop& loop = MainLoop::Instance();
    loop.Post([&loop] { loop.Stop(); });
    loop.Run();
    EXPECT_EQ(WindowsMenuLine(*window), "[Meeting panel (on)]");
    EXPECT_EQ(WindowsMenuLine(*other), "[Meeting panel]");
}

}  // namespace
}  // namespace klplatform
