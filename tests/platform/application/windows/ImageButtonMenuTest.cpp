/*
 * Checks the menu of an image button from its three sides: the lines it prints, a press by text
 * through the window's content view, and the description and actions used by a desktop view. The
 * fixture puts one button with three entries into a window, and its actions write to a shared
 * trace, so the order of opening and choosing can be compared. Several tests replace the menu
 * between opening and choosing, where the entry's title has to decide and not its old place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/menus/WindowMenu.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace image_button_menu_test
{
using namespace klplatform;

// The actions capture the fixture's address, so a fixture has to stay where it was made; those of
// a copy would still write to the first one's trace.
struct MenuFixture
{
    MenuFixture()
    {
        // Leaves a mark when the button itself is pressed, which shows that the menu opens before
        // an entry acts.
        button->SetAction([this] { trace.push_back("opened"); });
        WindowMenuEntry info;
        info.title = "Bob: Connection info";
        info.action = [this] { trace.push_back("info"); };
        WindowMenuEntry audio;
        audio.title = "Bob: Allow audio";
        audio.mark = WindowMenuEntry::Mark::On;
        audio.action = [this] { trace.push_back("audio"); };
        WindowMenuEntry later;
        later.title = "Bob: Rename";
        // A reason makes the entry unavailable although it has an action. The action is given so
        // that a wrongly accepted choice would show in the trace.
        later.unavailable = "not yet";
        later.action = [this] { trace.push_back("rename"); };
        button->SetMenu({info, audio, later});
        // A press by text searches the window's view tree, so the button has to be in it.
        window->GetContentView()->AddSubview(button);
    }

    std::vector<std::pair<std::string, std::string>> Lines() const
    {
        std::vector<std::pair<std::string, std::string>> lines;
        button->AppendPrintedLines(lines);
        return lines;
    }

    std::shared_ptr<HeadlessWindow> window = HeadlessWindow::Create("Menu Button");
    std::shared_ptr<ImageButtonView> button = std::make_shared<ImageButtonView>(
        "Bob: Actions", PictureStates{"widget_session_list_actions", "", "", ""}, "Bob: Actions");
    std::vector<std::string> trace;
};

TEST(ImageButtonMenuTest, EachEntryPrintsAfterTheButtonWithItsMarkAndReason)
{
    MenuFixture fixture;
    using Line = std::pair<std::string, std::string>;
    // An entry's line carries the button's title as its value, followed by the mark or, in
    // brackets, the reason why it cannot be chosen.
    EXPECT_EQ(
        fixture.Lines(),
        (std::vector<Line>{{"Bob: Actions", "widget_session_list_actions"},
                           {"Menu item Bob: Connection info", "Bob: Actions"},
                           {"Menu item Bob: Allow audio", "Bob: Actions, checked"},
                           {"Menu item Bob: Rename", "Bob: Actions (unavailable: not yet)"}}));
    fixture.button->SetHidden(true);
    EXPECT_TRUE(fixture.Lines().empty()) << "a hidden button's menu is not shown either";
}

TEST(ImageButtonMenuTest, APressOfAnEntryOpensTheMenuThenChoosesItOnlyWhileItCanAct)
{
    MenuFixture fixture;
    const auto content = fixture.window->GetContentView();
    EXPECT_TRUE(content->PressText("Bob: Connection info"));
    EXPECT_EQ(fixture.trace, (std::vector<std::string>{"opened", "info"}));
    fixture.trace.clear();
    EXPECT_FALSE(content->PressText("Bob: Rename")) << "unavailable";
    EXPECT_FALSE(content->PressText("Bob: Nothing"));
    // Entries that can act are offered for pressing by their titles; the unavailable one is left
    // out, in line with the refused press above.
    const auto pressable = content->PressableTexts();
    EXPECT_NE(std::find(pressable.begin(), pressable.end(), "Bob: Allow audio"), pressable.end());
    EXPECT_EQ(std::find(pressable.begin(), pressable.end(), "Bob: Rename"), pressable.end());
    // A disabled button refuses even entry 0, which could be chosen otherwise.
    fixture.button->SetEnabled(false);
    EXPECT_FALSE(fixture.button->ChooseMenuEntry(0));
    // A refused press may still have opened the menu, so those marks are dropped and only the
    // actions of entries count.
    fixture.trace.erase(std::remove(fixture.trace.begin(), fixture.trace.end(), "opened"),
                        fixture.trace.end());
    EXPECT_TRUE(fixture.trace.empty());
}

TEST(ImageButtonMenuTest, APressChoosesByTitleInTheMenuThatTheClickSetAnew)
{
    // A row's menu is set anew when it opens: an entry that arrived since
    // the last refresh moves the pressed one down, a lost right takes it
    // away. The press acts on the entry it names, or on none.
    struct Case
    {
        const char* name;
        bool keepsInfo;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {"an entry inserted before it", true, {"opened", "info"}},
        {"the entry gone", false, {"opened"}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        MenuFixture fixture;
        // A plain pointer, because a shared one captured in the button's own action would keep the
        // button alive for ever.
        ImageButtonView* const button = fixture.button.get();
        auto& trace = fixture.trace;
        const bool keepsInfo = each.keepsInfo;
        button->SetAction(
            [button, &trace, keepsInfo]
            {
                trace.push_back("opened");
                WindowMenuEntry control;
                control.title = "Bob: Allow remote control";
                control.action = [&trace] { trace.push_back("control"); };
                WindowMenuEntry info;
                info.title = "Bob: Connection info";
                info.action = [&trace] { trace.push_back("info"); };
                WindowMenuEntry close;
                close.title = "Bob: Close";
                close.action = [&trace] { trace.push_back("close"); };
                // The menu changes in the middle of the press. In the first case info moves from
                // index 0 to 1, and going by the old index would run control instead. In the
                // second it is gone, so the press fails, yet "opened" stays in the trace.
                button->SetMenu(keepsInfo ? std::vector<WindowMenuEntry>{control, info, close}
                                          : std::vector<WindowMenuEntry>{control, close});
            });
        EXPECT_EQ(fixture.window->GetContentView()->PressText("Bob: Connection info"),
                  each.keepsInfo);
        EXPECT_EQ(fixture.trace, each.trace);
    }
}

TEST(ImageButtonMenuTest, TheDesktopViewSeesTheEntriesAndChoosesByIndex)
{
    MenuFixture fixture;
    ViewDescription description;
    fixture.button->Describe(description);
    // Stops the test here on a wrong count, since the lines below index into the items.
    ASSERT_EQ(description.items.size(), 3u);
    EXPECT_EQ(description.items[1].title, "Bob: Allow audio");
    EXPECT_TRUE(description.items[1].checked);
    EXPECT_FALSE(description.items[0].checked);
    EXPECT_FALSE(description.items[2].enabled);
    EXPECT_EQ(description.items[2].toolTip, "not yet");
    ViewAction choose;
    choose.kind = ViewAction::Kind::Choose;
    // Without a text the index alone decides: 1 is the available audio entry, 2 is unavailable, 3
    // lies just past the end and -1 before the start.
    for (const int index : {1, 2, 3, -1})
    {
        choose.index = index;
        EXPECT_EQ(fixture.button->Act(choose), index == 1) << index;
    }
    EXPECT_EQ(fixture.trace, std::vector<std::string>{"audio"});

    // The entries set anew while the view's menu is open: the title it
    // showed decides, and an entry gone is chosen by nobody.
    fixture.trace.clear();
    auto entries = fixture.button->GetMenu();
    // Turns info, audio, rename into audio, rename, info.
    std::rotate(entries.begin(), entries.begin() + 1, entries.end());
    fixture.button->SetMenu(entries);
    // Index 1 is now the unavailable rename entry, but the text names audio, which has moved to 0,
    // so audio is chosen.
    choose.index = 1;
    choose.text = description.items[1].title;
    EXPECT_TRUE(fixture.button->Act(choose));
    fixture.button->SetMenu({entries[0]});
    // Index 0 exists and could act, but it is audio while the text names info, so nothing runs.
    // The trace keeps the single entry from the choice before.
    choose.index = 0;
    choose.text = description.items[0].title;
    EXPECT_FALSE(fixture.button->Act(choose));
    EXPECT_EQ(fixture.trace, std::vector<std::string>{"audio"});
}

}  // namespace image_button_menu_test
