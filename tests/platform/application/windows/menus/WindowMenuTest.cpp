#include "platform/application/windows/menus/WindowMenu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ControlViews.h"

namespace klplatform
{
namespace
{

using Mark = WindowMenuEntry::Mark;

WindowMenuEntry Entry(std::string title, std::vector<std::string>* chosen, bool enabled = true,
                      Mark mark = Mark::Off)
{
    WindowMenuEntry entry;
    entry.title = title;
    entry.enabled = enabled;
    entry.mark = mark;
    entry.action = [chosen, title] { chosen->push_back(title); };
    return entry;
}

// A "View" menu with a fixed entry, a dynamic submenu of monitors (built
// from `monitors` whenever it is shown or chosen from) and a disabled one;
// an "Extras" menu with a nested submenu.
std::vector<WindowMenu> Menus(std::vector<std::string>* chosen, const int* monitors)
{
    WindowMenuEntry monitorMenu;
    monitorMenu.title = "Monitors";
    monitorMenu.hasSubmenu = true;
    monitorMenu.buildSubmenu = [chosen, monitors]
    {
        std::vector<WindowMenuEntry> entries;
        for (int i = 1; i <= *monitors; ++i)
        {
            entries.push_back(
                Entry("Monitor " + std::to_string(i), chosen, true, i == 1 ? Mark::On : Mark::Off));
        }
        return entries;
    };
    WindowMenuEntry recording;
    recording.title = "Recording";
    recording.hasSubmenu = true;
    recording.submenu = {Entry("Start", chosen, true, Mark::Mixed),
                         Entry("Pause", chosen, false, Mark::On)};
    return {{"View",
             {Entry("Auto", chosen, true, Mark::On), monitorMenu, Entry("Refresh", chosen, false)}},
            {"Audio and video", {recording}}};
}

std::string Printed(HeadlessWindow& window)
{
    testing::internal::CaptureStdout();
    window.Print();
    return testing::internal::GetCapturedStdout();
}

// Menus print after the buttons, one line per menu and submenu, with the
// check marks, disabled entries and submenus marked; dynamic submenus are
// built anew before each print.
TEST(WindowMenuTest, MenusPrintWithMarksAndTheirSubmenusRebuilt)
{
    std::vector<std::string> chosen;
    int monitors = 2;
    const auto window = HeadlessWindow::Create("Menu Box");
    window->SetMenus(Menus(&chosen, &monitors));
    std::string printed = Printed(*window);
    EXPECT_NE(printed.find("  Menu View: [Auto (on)] [Monitors >] [Refresh (disabled)]\n"
                           "  Menu View > Monitors: [Monitor 1 (on)] [Monitor 2]\n"
                           "  Menu Audio and video: [Recording >]\n"
                           "  Menu Audio and video > Recording: [Start (mixed)] "
                           "[Pause (on, disabled)]\n"),
              std::string::npos)
        << printed;
    monitors = 3;
    printed = Printed(*window);
    EXPECT_NE(printed.find("  Menu View > Monitors: [Monitor 1 (on)] [Monitor 2] [Monitor 3]\n"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(chosen.empty());
}

// `choose` runs the entry's action down the submenus; a missing, disabled
// or submenu entry is refused with the reason and runs nothing.
TEST(WindowMenuTest, ChooseRunsOnlyEnabledEntriesWithActions)
{
    std::vector<std::string> chosen;
    int monitors = 1;
    const auto window = HeadlessWindow::Create("Menu Box Two");
    window->SetMenus(Menus(&chosen, &monitors));
    const std::string number = std::to_string(window->GetNumber());
    EXPECT_FALSE(HandleWindowCommandLine("choose Menu Box Two View > Auto")) << "hidden";
    window->Show();

    monitors = 3;
    struct Case
    {
        std::string line;
        bool acted;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"choose Menu Box Two View > Auto", true, ""},
        {"choose " + number + " View > Monitors > Monitor 3", true, ""},
        {"choose Menu Box Two Audio and video > Recording > Start", true, ""},
        {"choose Menu Box Two View > Refresh", false,
         "View > Refresh is disabled in window " + number + " \"Menu Box Two\""},
        {"choose Menu Box Two Audio and video > Recording > Pause", false,
         "Audio and video > Recording > Pause is disabled in window " + number +
             " \"Menu Box Two\""},
        {"choose Menu Box Two View > Monitors", false,
         "View > Monitors is a submenu, not an action in window " + number + " \"Menu Box Two\""},
        {"choose Menu Box Two View > Monitors > Monitor 4", false,
         "no entry \"Monitor 4\" in View > Monitors; entries: \"Monitor 1\", \"Monitor 2\", "
         "\"Monitor 3\" in window " +
             number + " \"Menu Box Two\""},
        {"choose Menu Box Two Help > About", false,
         "no menu \"Help\"; menus: \"View\", \"Audio and video\", \"Windows\" in window " + number +
             " \"Menu Box Two\""},
        {"choose Menu Box Two View > Auto > Deeper", false,
         "View > Auto has no submenu in window " + number + " \"Menu Box Two\""},
        {"choose Menu Box Two View", false,
         "usage: choose <window> <menu> > <entry>[ > <entry>] | <window> <menu button> > "
         "<entry>[ > <entry>] | <window> <pop-up> > <item>"},
    };
    for (const auto& each : cases)
    {
        const WindowCommandAnswer answer = HandleWindowCommandLine(each.line);
        EXPECT_EQ(answer.acted, each.acted) << each.line;
        EXPECT_EQ(answer.refusal, each.refusal) << each.line;
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"Auto", "Monitor 3", "Start"}));
}

// An action may replace the menus it was chosen from (a state changed).
TEST(WindowMenuTest, AnActionMayReplaceTheMenus)
{
    const auto window = HeadlessWindow::Create("Menu Box Three");
    WindowMenuEntry toggle;
    toggle.title = "Auto";
    toggle.action = [&window]
    {
        WindowMenuEntry on;
        on.title = "Auto";
        on.mark = Mark::On;
        window->SetMenus({{"View", {on}}});
    };
    window->SetMenus({{"View", {toggle}}});
    std::string why;
    EXPECT_TRUE(window->ChooseMenuEntry({"View", "Auto"}, why)) << why;
    EXPECT_EQ(window->GetMenus().at(0).entries.at(0).mark, Mark::On);
    EXPECT_FALSE(window->ChooseMenuEntry({"View", "Auto"}, why)) << "no action any more";
    EXPECT_EQ(why, "View > Auto does nothing");
}

// A desktop view that counts how often it was told to draw a window.
class CountingDesktop final : public WindowView
{
public:
    void WindowChanged(const std::shared_ptr<HeadlessWindow>&, const PrintedWindow&) override
    {
        ++drawn;
    }
    void WindowClosed(std::int64_t, const std::string&) override {}
    void StatusItemChanged(const std::shared_ptr<StatusItem>&) override {}
    void StatusItemRemoved(std::int64_t) override {}

    std::atomic<int> drawn{0};
};

// Menus are built anew from their owner's state, mostly the same state: a
// menu set again as it shows prints nothing and acts through its new
// actions, and each difference a person can see prints the window once. A
// button's own menu set again likewise (its printed lines show less of a
// difference), and a desktop view is not told to draw either.
TEST(WindowMenuTest, AMenuSetAgainPrintsOnlyWhenItShowsDifferently)
{
    using Change = std::function<void(std::vector<WindowMenuEntry>&)>;
    struct Case
    {
        const char* name;
        Change change;
        bool prints;
    };
    const Case cases[] = {
        {"the same again", [](auto&) {}, false},
        {"another title", [](auto& entries) { entries[0].title = "Manual"; }, true},
        {"disabled", [](auto& entries) { entries[0].enabled = false; }, true},
        {"another mark", [](auto& entries) { entries[0].mark = Mark::Mixed; }, true},
        {"a reason", [](auto& entries) { entries[0].disabledReason = "later"; }, true},
        {"unavailable", [](auto& entries) { entries[0].unavailable = "missing"; }, true},
        {"no action", [](auto& entries) { entries[0].action = nullptr; }, true},
        {"a submenu's entry", [](auto& entries) { entries[1].submenu[1].enabled = true; }, true},
        {"one entry more", [](auto& entries) { entries.push_back(WindowMenuEntry::Separator()); },
         true},
    };
    const auto entries = [](std::vector<std::string>* chosen)
    {
        WindowMenuEntry recording;
        recording.title = "Recording";
        recording.hasSubmenu = true;
        recording.submenu = {Entry("Start", chosen, true, Mark::Mixed),
                             Entry("Pause", chosen, false, Mark::On)};
        return std::vector<WindowMenuEntry>{Entry("Auto", chosen, true, Mark::On), recording};
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        std::vector<std::string> before;
        std::vector<std::string> after;
        std::vector<WindowMenuEntry> changed = entries(&after);
        each.change(changed);

        const auto window = HeadlessWindow::Create("Menus Set Again");
        const auto button = std::make_shared<ImageButtonView>(
            "Actions", PictureStates{"widget_menu", "", "", ""}, "Actions");
        button->SetMenu(entries(&before));
        window->GetContentView()->AddSubview(button);
        window->SetMenus({{"View", entries(&before)}});
        window->Show();
        const int shown = window->GetPrintCount();
        const auto desktop = std::make_shared<CountingDesktop>();
        AddWindowView(desktop);
        window->SetMenus({{"View", changed}});
        EXPECT_EQ(window->GetPrintCount(), shown + (each.prints ? 1 : 0));
        button->SetMenu(changed);
        RemoveWindowView(desktop);
        if (!each.prints)
        {
            EXPECT_EQ(window->GetPrintCount(), shown) << "the button's";
            EXPECT_EQ(desktop->drawn, 0) << "nothing to draw anew";
        }
        if (!each.prints)
        {
            std::string why;
            EXPECT_TRUE(window->ChooseMenuEntry({"View", "Auto"}, why)) << why;
            EXPECT_TRUE(window->ChooseMenuEntry({"View", "Recording", "Start"}, why)) << why;
            EXPECT_TRUE(button->ChooseMenuEntry(0));
            EXPECT_TRUE(before.empty());
            EXPECT_EQ(after, (std::vector<std::string>{"Auto", "Start", "Auto"}));
        }
        window->Hide();
    }
}

}  // namespace
}  // namespace klplatform
