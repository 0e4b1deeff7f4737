/*
 * Drives an image button's menu through both of its entrances, the typed "choose" line and a
 * desktop view's action, and checks that they end in the one handler given with the entries. The
 * handler records each title it receives in a local vector. The steps build on one another: the
 * label, the refusals and the recorded titles are checked on the same two buttons as the menu is
 * used, disabled and at last taken away.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{
namespace
{

// A picture button with a menu (a panel's functions): it prints its
// entries, "choose <window> <tool tip> > <entry>" and a desktop view's
// Choose reach the handler with the entry's title; an entry it does not
// have, a disabled button and a button without a menu choose nothing.
TEST(MenuButtonTest, ChoosingFromAButtonsMenuReachesItsHandler)
{
    const auto window = HeadlessWindow::Create("Menu Panel");
    const auto button = std::make_shared<ImageButtonView>(
        "Image button Menu", PictureStates{"control_menu_icon", "", "", ""}, "Menu");
    const auto plain = std::make_shared<ImageButtonView>(
        "Image button Plain", PictureStates{"control_close_icon", "", "", ""}, "Plain");
    window->GetContentView()->AddSubview(button);
    window->GetContentView()->AddSubview(plain);
    std::vector<std::string> chosen;
    button->SetMenu({"Invite", "Settings"},
                    [&chosen](const std::string& entry) { chosen.push_back(entry); });
    window->Show();
    EXPECT_EQ(window->GetLabel("Image button Menu"),
              "control_menu_icon, menu: [Invite] [Settings]");
    EXPECT_EQ(window->GetLabel("Image button Plain"), "control_close_icon");

    struct Case
    {
        std::string line;
        bool acts;
    };
    const std::vector<Case> cases = {
        {"choose Menu Panel Menu > Settings", true},
        {"choose Menu Panel Menu > Quit", false},
        {"choose Menu Panel Plain > Settings", false},
        {"choose Menu Panel Menu > Invite", true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(HandleWindowCommandLine(c.line).acted, c.acts) << c.line;
    }
    // Index and title name the same entry, counted from zero: Settings is items[1] in the
    // description below.
    ViewAction choose;
    choose.kind = ViewAction::Kind::Choose;
    choose.index = 1;
    choose.text = "Settings";
    EXPECT_TRUE(window->ActOnView(button->GetID(), choose));
    // The two accepted lines recorded Settings and Invite, the action added the second Settings;
    // the refused lines left no trace.
    EXPECT_EQ(chosen, (std::vector<std::string>{"Settings", "Invite", "Settings"}));

    {
        // The inner block gives the tree lock back before the button is changed again.
        const auto lock = HeadlessView::ViewTreeLock();
        const ViewDescription described = button->DescribeTree();
        ASSERT_EQ(described.items.size(), 2u);
        EXPECT_EQ(described.items[1].title, "Settings");
    }
    button->SetEnabled(false);
    EXPECT_FALSE(HandleWindowCommandLine("choose Menu Panel Menu > Invite").acted);
    button->SetEnabled(true);
    button->SetMenu({}, nullptr);
    EXPECT_FALSE(HandleWindowCommandLine("choose Menu Panel Menu > Invite").acted);
    EXPECT_EQ(window->GetLabel("Image button Menu"), "control_menu_icon");
    // Still the three from before: neither the disabled button nor the emptied menu reached the
    // handler.
    EXPECT_EQ(chosen.size(), 3u);
    window->Hide();
}

}  // namespace
}  // namespace klplatform
