#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/OnScreenWindows.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/menus/WindowsMenu.h"

namespace klplatform
{
namespace
{

// A desktop view that records which windows it was told of.
class RecordingDesktop final : public WindowView
{
public:
    void WindowChanged(const std::shared_ptr<HeadlessWindow>& window, const PrintedWindow&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        changed.push_back(window ? window->GetNumber() : 0);
    }
    void WindowClosed(std::int64_t number, const std::string&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed.push_back(number);
    }
    void StatusItemChanged(const std::shared_ptr<StatusItem>&) override {}
    void StatusItemRemoved(std::int64_t) override {}

    std::mutex mutex;
    std::vector<std::int64_t> changed;
    std::vector<std::int64_t> closed;
};

// A panel with three docked windows ("Dock A" to "Dock C"), all shown;
// the panel's order names C and A only.
struct DockFixture
{
    std::shared_ptr<HeadlessWindow> panel = HeadlessWindow::Create("Dock Panel");
    std::shared_ptr<HeadlessWindow> a = HeadlessWindow::Create("Dock A");
    std::shared_ptr<HeadlessWindow> b = HeadlessWindow::Create("Dock B");
    std::shared_ptr<HeadlessWindow> c = HeadlessWindow::Create("Dock C");

    DockFixture()
    {
        panel->SetLabel("Mode", "meeting");
        panel->SetButtons({{"Close", "", true, {}}});
        for (const auto& [window, state] :
             std::vector<std::pair<std::shared_ptr<HeadlessWindow>, std::string>>{
                 {a, "a"}, {b, "b"}, {c, "c"}})
        {
            window->SetLabel("Header", window->GetTitle() + " (expanded)");
            window->SetLabel("State", state);
            EXPECT_TRUE(window->SetDockPanel(panel->GetNumber()));
        }
        panel->SetDockedWindows({c->GetNumber(), a->GetNumber()});
        panel->Show();
        a->Show();
        b->Show();
        c->Show();
    }
    ~DockFixture() { panel->Hide(); }
};

std::string Printed(const std::function<void()>& act)
{
    testing::internal::CaptureStdout();
    act();
    return testing::internal::GetCapturedStdout();
}

// Each docked window prints inside its panel after the panel's own lines,
// in the panel's order and then the ones the order leaves out; a change of
// a docked window prints the panel again and no block of its own, and so
// does a window docked in a docked window, one step further in.
TEST(DockedWindowsTest, DockedWindowsPrintInsideTheirPanelInItsOrder)
{
    DockFixture dock;
    const std::string panelWithC =
        "[window] Dock Panel\n"
        "  Mode: meeting\n"
        "  Buttons: [Close]\n"
        "  Docked: Dock C\n"
        "    Header: Dock C (expanded)\n"
        "    State: {c}\n"
        "  Docked: Dock A\n"
        "    Header: Dock A (expanded)\n"
        "    State: a\n"
        "  Docked: Dock B\n"
        "    Header: Dock B (expanded)\n"
        "    State: b\n";
    auto expect = [&panelWithC](const std::string& c)
    {
        std::string text = panelWithC;
        text.replace(text.find("{c}"), 3, c);
        return text;
    };
    EXPECT_EQ(Printed([&] { dock.c->SetLabel("State", "changed"); }), expect("changed"));

    // A window docked in C prints inside C's block.
    const auto inner = HeadlessWindow::Create("Dock Inner");
    inner->SetLabel("Line", "deep");
    ASSERT_TRUE(inner->SetDockPanel(dock.c->GetNumber()));
    std::string nested = expect("changed");
    nested.insert(nested.find("  Docked: Dock A"), "    Docked: Dock Inner\n      Line: deep\n");
    EXPECT_EQ(Printed([&] { inner->Show(); }), nested);

    // A new order reprints; the same order prints nothing.
    const std::string reordered = Printed(
        [&] {
            dock.panel->SetDockedWindows({dock.b->GetNumber(), dock.a->GetNumber()});
        });
    EXPECT_LT(reordered.find("Docked: Dock B"), reordered.find("Docked: Dock A"));
    EXPECT_LT(reordered.find("Docked: Dock A"), reordered.find("Docked: Dock C"));
    EXPECT_EQ(Printed(
                  [&] {
                      dock.panel->SetDockedWindows({dock.b->GetNumber(), dock.a->GetNumber()});
                  }),
              "");
    // A hidden panel prints nothing; shown again, it holds the docked windows.
    dock.panel->Hide();
    EXPECT_EQ(Printed([&] { dock.a->SetLabel("State", "quiet"); }), "");
    EXPECT_NE(Printed([&] { dock.panel->Show(); }).find("    State: quiet\n"), std::string::npos);
}

// A docked window that prints as it did (shown again, its buttons set again
// as they were) leaves the panel's print as it was, while a desktop view is
// still told to draw the panel; a change that prints differently prints the
// panel once.
TEST(DockedWindowsTest, ADockedWindowThatPrintsAsBeforeLeavesThePanelsPrint)
{
    DockFixture dock;
    const auto desktop = std::make_shared<RecordingDesktop>();
    AddWindowView(desktop);
    const int printed = dock.panel->GetPrintCount();
    EXPECT_EQ(Printed(
                  [&]
                  {
                      dock.a->Show();
                      dock.a->SetButtons({});
                      dock.a->SetLabel("State", "a");
                  }),
              "");
    EXPECT_EQ(dock.panel->GetPrintCount(), printed);
    {
        std::lock_guard<std::mutex> lock(desktop->mutex);
        EXPECT_FALSE(desktop->changed.empty());
        for (const std::int64_t number : desktop->changed)
        {
            EXPECT_EQ(number, dock.panel->GetNumber());
        }
    }
    RemoveWindowView(desktop);
    EXPECT_NE(Printed([&] { dock.a->SetLabel("State", "changed"); }).find("    State: changed\n"),
              std::string::npos);
    EXPECT_EQ(dock.panel->GetPrintCount(), printed + 1);
}

// Hidden, undocked or gone, a docked window leaves the panel's print; an
// undocked window that is shown prints on its own again, and one docked
// while shown stops being a window of its own for a desktop view.
TEST(DockedWindowsTest, LeavingThePanelPrintsThePanelWithoutIt)
{
    DockFixture dock;
    auto printed = Printed([&] { dock.a->Hide(); });
    EXPECT_EQ(printed.find("Dock A"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("[window closed]"), std::string::npos) << printed;
    dock.a->Show();

    printed = Printed([&] { EXPECT_TRUE(dock.b->SetDockPanel(0)); });
    EXPECT_NE(printed.find("[window] Dock B\n  Header: Dock B (expanded)\n  State: b\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("Docked: Dock B"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[window] Dock Panel\n"), std::string::npos) << printed;

    const auto desktop = std::make_shared<RecordingDesktop>();
    AddWindowView(desktop);
    printed = Printed([&] { EXPECT_TRUE(dock.b->SetDockPanel(dock.panel->GetNumber())); });
    EXPECT_EQ(printed.find("[window] Dock B"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  Docked: Dock B\n"), std::string::npos) << printed;
    dock.c->SetLabel("State", "drawn");
    {
        std::lock_guard<std::mutex> lock(desktop->mutex);
        EXPECT_EQ(desktop->closed, std::vector<std::int64_t>{dock.b->GetNumber()});
        for (const std::int64_t number : desktop->changed)
        {
            EXPECT_EQ(number, dock.panel->GetNumber());
        }
    }
    RemoveWindowView(desktop);

    const std::int64_t cNumber = dock.c->GetNumber();
    printed = Printed([&] { dock.c.reset(); });
    EXPECT_EQ(printed.find("Dock C"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[window] Dock Panel\n"), std::string::npos) << printed;
    EXPECT_EQ(HeadlessWindow::Find(std::to_string(cNumber)), nullptr);
}

// The panel's state carries its shown docked windows in print order (a
// desktop view draws them from it); the docked windows stay findable by
// title, and their buttons take presses.
TEST(DockedWindowsTest, StateAndFindReachDockedWindows)
{
    DockFixture dock;
    int pressed = 0;
    dock.a->SetButtons({{"Collapse", "", true, [&pressed] { ++pressed; }}});
    dock.b->Hide();
    const WindowState state = dock.panel->GetState();
    ASSERT_EQ(state.docked.size(), 2u);
    EXPECT_EQ(state.docked[0].title, "Dock C");
    EXPECT_EQ(state.docked[1].title, "Dock A");
    EXPECT_EQ(state.docked[1].dockPanel, dock.panel->GetNumber());
    EXPECT_EQ(HeadlessWindow::Find("Dock A"), dock.a);
    const WindowCommandAnswer answer = HandleWindowCommandLine("press Dock A Collapse");
    EXPECT_TRUE(answer.acted) << answer.refusal;
    EXPECT_EQ(pressed, 1);
}

// Docking that would print a window inside its own print is refused, at
// any depth; what was docked stays docked.
TEST(DockedWindowsTest, ALoopOfPanelsIsRefused)
{
    DockFixture dock;
    EXPECT_FALSE(dock.a->SetDockPanel(dock.a->GetNumber()));
    EXPECT_FALSE(dock.panel->SetDockPanel(dock.a->GetNumber()));
    const auto inner = HeadlessWindow::Create("Dock Inner");
    ASSERT_TRUE(inner->SetDockPanel(dock.a->GetNumber()));
    EXPECT_FALSE(dock.panel->SetDockPanel(inner->GetNumber()));
    EXPECT_EQ(dock.panel->GetDockPanel(), 0);
    EXPECT_EQ(dock.a->GetDockPanel(), dock.panel->GetNumber());
}

// The Windows menu and the on-screen list name the panel, not the windows
// docked in it; undocked, a window is listed again.
TEST(DockedWindowsTest, WindowListsNameThePanelOnly)
{
    DockFixture dock;
    AddToWindowsMenu(dock.panel);
    AddToWindowsMenu(dock.a);
    auto listed = []
    {
        std::vector<std::string> titles;
        for (const auto& [number, title] : ListWindowsMenu().windows)
        {
            titles.push_back(title);
        }
        return titles;
    };
    auto onScreen = []
    {
        std::vector<std::int64_t> numbers;
        for (const auto& window : OnScreenWindowsBelow(0))
        {
            numbers.push_back(window.number);
        }
        return numbers;
    };
    auto contains = [](const auto& list, const auto& item)
    { return std::find(list.begin(), list.end(), item) != list.end(); };
    EXPECT_TRUE(contains(listed(), "Dock Panel"));
    EXPECT_FALSE(contains(listed(), "Dock A"));
    EXPECT_TRUE(contains(onScreen(), dock.panel->GetNumber()));
    EXPECT_FALSE(contains(onScreen(), dock.a->GetNumber()));
    ASSERT_TRUE(dock.a->SetDockPanel(0));
    EXPECT_TRUE(contains(listed(), "Dock A"));
    EXPECT_TRUE(contains(onScreen(), dock.a->GetNumber()));
    RemoveFromWindowsMenu(dock.panel->GetNumber());
    RemoveFromWindowsMenu(dock.a->GetNumber());
}

// The verb "drop" hands the panel's drop handler the docked window's number
// and the y, or answers why it did nothing.
TEST(DockedWindowsTest, TheDropVerbReachesThePanelsHandler)
{
    DockFixture dock;
    const auto stray = HeadlessWindow::Create("Dock Stray");
    stray->Show();
    std::vector<std::pair<std::int64_t, double>> drops;
    bool takes = true;
    dock.panel->SetDropHandler(
        [&drops, &takes](std::int64_t dragged, double y)
        {
            drops.emplace_back(dragged, y);
            return takes;
        });
    const std::string panel =
        "window " + std::to_string(dock.panel->GetNumber()) + " \"Dock Panel\"";
    struct Case
    {
        std::string line;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"drop Dock Panel Dock A 120", ""},
        {"drop Dock Panel " + std::to_string(dock.b->GetNumber()) + " 0.5", ""},
        {"drop Dock Panel Dock Missing 10", "no window \"Dock Missing\" docked in " + panel +
                                                "; docked: \"Dock A\", \"Dock B\", \"Dock C\""},
        {"drop Dock Panel Dock Stray 10", "window " + std::to_string(stray->GetNumber()) +
                                              " \"Dock Stray\" is not docked in " + panel},
        {"drop Dock Panel Dock A high",
         "no y \"high\": the points below the panel's top edge, a number 0 or more"},
        {"drop Dock Panel Dock A -3",
         "no y \"-3\": the points below the panel's top edge, a number 0 or more"},
        {"drop Dock Panel Dock A nan",
         "no y \"nan\": the points below the panel's top edge, a number 0 or more"},
        {"drop Dock Panel Dock A inf",
         "no y \"inf\": the points below the panel's top edge, a number 0 or more"},
        {"drop Nowhere Dock A 10", "no window at the start of \"Nowhere Dock A\"; shown windows: "},
        {"drop 10", "usage: drop <panel> <widget> <y>"},
    };
    for (const auto& c : cases)
    {
        const WindowCommandAnswer answer = HandleWindowCommandLine(c.line);
        EXPECT_EQ(answer.acted, c.refusal.empty()) << c.line;
        if (!c.refusal.empty())
        {
            EXPECT_EQ(answer.refusal.substr(0, c.refusal.size()), c.refusal) << c.line;
        }
    }
    const std::vector<std::pair<std::int64_t, double>> expected = {{dock.a->GetNumber(), 120},
                                                                   {dock.b->GetNumber(), 0.5}};
    EXPECT_EQ(drops, expected);

    takes = false;
    WindowCommandAnswer answer = HandleWindowCommandLine("drop Dock Panel Dock C 5");
    EXPECT_FALSE(answer.acted);
    EXPECT_EQ(answer.refusal, panel + " took no drop of window " +
                                  std::to_string(dock.c->GetNumber()) + " \"Dock C\"");
    dock.c->Hide();
    answer = HandleWindowCommandLine("drop Dock Panel Dock C 5");
    EXPECT_EQ(answer.refusal,
              "window " + std::to_string(dock.c->GetNumber()) + " \"Dock C\" is hidden");
    EXPECT_EQ(drops.size(), 3u);
}

}  // namespace
}  // namespace klplatform
