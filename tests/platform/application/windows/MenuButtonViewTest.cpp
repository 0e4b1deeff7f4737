/*
 * Tests a button that asks an opener for its menu at the moment it opens, instead of holding fixed
 * entries. The fixture's opener reads a flag, counts its runs and hands out entries whose actions
 * write to a trace, so a test can tell when the menu was built and what was run. The tests reach
 * it by a press of its text, by direct calls, by the "choose" line and by desktop view actions.
 * Building anew matters because an entry's enabled state is fixed until the next open.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/menus/WindowMenu.h"
#include "platform/application/windows/views/MenuButtonView.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace menu_button_view_test
{
using namespace klplatform;
using Line = std::pair<std::string, std::string>;

// A button whose opener builds the menu from what `allowed` says at the
// moment it opens, and counts how often it ran.
struct MenuFixture
{
    // The opener and the actions it hands out capture this, so the fixture must stay at the
    // address where it was built and outlive any open menu.
    MenuFixture()
    {
        button->SetOpener(
            [this]
            {
                ++opened;
                WindowMenuEntry add;
                add.title = "Add";
                add.enabled = allowed;
                add.disabledReason = allowed ? "" : "not allowed here";
                add.action = [this] { trace.push_back("add"); };
                WindowMenuEntry deeper;
                deeper.title = "Deeper";
                deeper.mark = WindowMenuEntry::Mark::On;
                deeper.action = [this] { trace.push_back("deeper"); };
                WindowMenuEntry more;
                more.title = "More";
                more.hasSubmenu = true;
                more.submenu = {deeper};
                WindowMenuEntry close;
                close.title = "Close Box";
                close.action = [this] { trace.push_back("close"); };
                // The separator takes a place of its own: Add is 0, More 1, the separator 2 and
                // Close Box 3.
                return std::vector<WindowMenuEntry>{add, more, WindowMenuEntry::Separator(), close};
            });
        window->GetContentView()->AddSubview(button);
    }

    // Asks the button itself for its lines, so a test can read them without showing the window or
    // capturing its output.
    std::vector<Line> Lines() const
    {
        std::vector<Line> lines;
        button->AppendPrintedLines(lines);
        return lines;
    }

    std::shared_ptr<HeadlessWindow> window = HeadlessWindow::Create("Menu Button Box");
    std::shared_ptr<MenuButtonView> button =
        std::make_shared<MenuButtonView>("Functions", "widget_menu", "Functions");
    bool allowed = true;
    int opened = 0;
    std::vector<std::string> trace;
};

TEST(MenuButtonViewTest, TheMenuIsBuiltAsItOpensAndPrintsOnlyWhileOpen)
{
    MenuFixture fixture;
    EXPECT_EQ(fixture.Lines(), (std::vector<Line>{{"Functions", "widget_menu \xe2\x96\xbe"}}));
    EXPECT_EQ(fixture.opened, 0) << "nothing builds the menu before it opens";

    fixture.allowed = false;
    // Add is refused at this point, so the lines below carry the reason the opener gave while it
    // ran.
    EXPECT_TRUE(fixture.window->GetContentView()->PressText("Functions"))
        << "a press of the tool tip opens the menu";
    EXPECT_EQ(fixture.opened, 1);
    EXPECT_EQ(fixture.Lines(),
              (std::vector<Line>{
                  {"Functions", "widget_menu \xe2\x96\xbe"},
                  {"Menu Functions", "[Add (disabled: not allowed here)] [More >] - [Close Box]"},
                  {"Menu Functions > More", "[Deeper (on)]"},
              }));

    // Allowed since: the next open says so.
    fixture.allowed = true;
    // The menu is still open from the press, and Open runs the opener again instead of keeping the
    // old entries: opened goes from 1 to 2.
    EXPECT_TRUE(fixture.button->Open());
    EXPECT_EQ(fixture.opened, 2);
    EXPECT_EQ(fixture.Lines()[1].second, "[Add] [More >] - [Close Box]");
    fixture.button->CloseMenu();
    // Closing takes the menu's lines away and leaves the button's.
    EXPECT_EQ(fixture.Lines().size(), 1u);

    fixture.button->SetEnabled(false);
    EXPECT_FALSE(fixture.button->Open());
    EXPECT_EQ(fixture.opened, 2) << "a disabled button opens nothing";
    EXPECT_EQ(fixture.Lines(),
              (std::vector<Line>{{"Functions", "widget_menu \xe2\x96\xbe (disabled)"}}));
}

TEST(MenuButtonViewTest, TheChooseVerbOpensTheMenuAnewAndRunsTheEntryAtItsPath)
{
    struct Case
    {
        const char* line;
        bool allowed;
        bool acted;
        std::vector<std::string> trace;
        std::string refusal;
    };
    const std::string box = "\"Menu Button Box\"";
    // A path must end at an enabled entry with an action. Close Box is chosen with allowed false
    // to show that the flag disables Add alone; a submenu and an unknown title are refused, the
    // latter with the titles there are, without the separator.
    const Case cases[] = {
        {"choose Menu Button Box Functions > Add", true, true, {"add"}, ""},
        {"choose Menu Button Box Functions > More > Deeper", true, true, {"deeper"}, ""},
        {"choose Menu Button Box Functions > Close Box", false, true, {"close"}, ""},
        {"choose Menu Button Box Functions > Add", false, false, {}, "Functions > Add is disabled"},
        {"choose Menu Button Box Functions > More",
         true,
         false,
         {},
         "Functions > More is a submenu, not an action"},
        {"choose Menu Button Box Functions > Remove",
         true,
         false,
         {},
         "no entry \"Remove\" in Functions; entries: \"Add\", \"More\", \"Close Box\""},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.line);
        // A new fixture for each case starts with an empty trace and opened at 0, so the count of
        // 1 below belongs to this line alone.
        MenuFixture fixture;
        fixture.window->Show();
        fixture.allowed = each.allowed;
        const WindowCommandAnswer answer = HandleWindowCommandLine(each.line);
        EXPECT_EQ(answer.acted, each.acted);
        EXPECT_EQ(fixture.trace, each.trace);
        EXPECT_EQ(fixture.opened, 1) << "the verb opens the menu as a click does";
        if (!each.acted)
        {
            // The verb adds the window to the button's reason: for number 7 it would end in: is
            // disabled in window 7 "Menu Button Box".
            EXPECT_EQ(answer.refusal, each.refusal + " in window " +
                                          std::to_string(fixture.window->GetNumber()) + " " + box);
        }
        // A refused choice leaves the menu open, as the verb had to open it to look for the entry.
        EXPECT_EQ(fixture.button->IsOpen(), !each.acted) << "a choice closes the menu";
        fixture.window->Hide();
    }
}

TEST(MenuButtonViewTest, ADesktopViewOpensThenChoosesByThePathOfTitles)
{
    MenuFixture fixture;
    ViewDescription description;
    fixture.button->Describe(description);
    EXPECT_EQ(description.kind, ViewKind::MenuButton);
    EXPECT_EQ(description.picture.normal, "widget_menu");
    EXPECT_EQ(description.toolTip, "Functions");

    ViewAction choose;
    choose.kind = ViewAction::Kind::Choose;
    choose.text = std::string("More") + MenuButtonView::kPathSeparator + "Deeper";
    // Unlike the "choose" line, the action does not open the menu itself; a press has to come
    // first.
    EXPECT_FALSE(fixture.button->Act(choose)) << "nothing is chosen from a menu that is not open";

    ViewAction press;
    press.kind = ViewAction::Kind::Press;
    EXPECT_TRUE(fixture.button->Act(press));
    ASSERT_EQ(fixture.button->GetEntries().size(), 4u);
    EXPECT_TRUE(fixture.button->GetEntries()[2].separator);
    // The open menu is what the desktop shows: a change since is not seen
    // until it opens again.
    fixture.allowed = false;
    EXPECT_TRUE(fixture.button->Act(choose));
    EXPECT_EQ(fixture.trace, (std::vector<std::string>{"deeper"}));
    // Deeper does not depend on allowed, so it is the count staying at 1 that shows the choice
    // used the entries already built.
    EXPECT_EQ(fixture.opened, 1);
}

}  // namespace menu_button_view_test
