// Elements a window shows although they cannot act yet: each kind prints
// its reason, refuses its verb with it and tells a desktop view to draw it
// disabled with the reason as tool tip.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/menus/WindowMenu.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{
namespace
{

// The expected values, refusals and tool tips are built from this one text, so all of them are
// compared with the same words.
constexpr const char* kReason = "this version has no chat yet";

// Looks at the node itself before its children, depth first, and returns null if no node has the
// id. The result points into `root`, so the caller has to keep that tree alive for as long as it
// uses the pointer.
const ViewDescription* FindDescribed(const ViewDescription& root, std::uint64_t id)
{
    if (root.id == id)
    {
        return &root;
    }
    for (const auto& child : root.children)
    {
        if (const auto* found = FindDescribed(child, id))
        {
            return found;
        }
    }
    return nullptr;
}

// Each control kind that a press reaches by what it shows: marked, it
// prints its reason after its value, a press answers with the reason and
// runs nothing, and the description is disabled with the reason as tool
// tip; without the mark it acts again.
TEST(UnavailableElementsTest, AMarkedControlPrintsItsReasonAndAnswersAPressWithIt)
{
    // The actions hold this counter by reference, so it is declared outside the loop, where it
    // outlives each case's window. It is set back to 0 at the start of each case.
    int acted = 0;
    struct Case
    {
        const char* what;
        // The control, whose press counts `acted`, and the text pressed.
        std::function<std::shared_ptr<HeadlessView>(int&)> make;
        // What the control shows, which need not be its name: the picture button is named "Chat
        // button" but is pressed as "Chat".
        std::string pressed;
        // The label under which GetLabel() finds the printed value; the check box prints under an
        // empty one.
        std::string printedLabel;
        std::string printedValue;
    };
    const std::vector<Case> cases = {
        {"button",
         [](int& count)
         {
             auto button = std::make_shared<ButtonView>("Chat");
             // The size is what a button prints as its value, here "60x32", with the reason in
             // brackets after it.
             button->SetFrameSize(60, 32);
             button->SetAction([&count] { ++count; });
             return button;
         },
         "Chat", "Button Chat", std::string("60x32 (unavailable: ") + kReason + ")"},
        {"picture button",
         [](int& count)
         {
             auto button = std::make_shared<ImageButtonView>(
                 "Chat button", PictureStates{"control_chat_icon", "", "", ""}, "Chat");
             button->SetAction([&count] { ++count; });
             return button;
         },
         "Chat", "Chat button", std::string("control_chat_icon (unavailable: ") + kReason + ")"},
        {"check box",
         [](int& count)
         {
             auto box = std::make_shared<CheckBoxView>("Chat box", "Chat");
             // A press on a check box runs the toggle handler, so counting there shows whether a
             // refused press still toggled the box.
             box->SetToggleHandler([&count](bool) { ++count; });
             return box;
         },
         "Chat", "", std::string("[ ] Chat (unavailable: ") + kReason + ")"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        acted = 0;
        // The title goes into the command line without quotes, so the first case sends "press
        // Unavailable button Chat" and the command has to find out by itself where the title ends
        // and the pressed text begins.
        const auto window = HeadlessWindow::Create(std::string("Unavailable ") + c.what);
        const auto view = c.make(acted);
        window->GetContentView()->AddSubview(view);
        window->Show();
        // The mark is set while the window is already shown, so the checks below also prove that
        // it takes effect without adding the view again.
        view->SetUnavailable(kReason);

        EXPECT_EQ(window->GetLabel(c.printedLabel), c.printedValue);
        const WindowCommandAnswer answer =
            HandleWindowCommandLine("press " + window->GetTitle() + " " + c.pressed);
        EXPECT_FALSE(answer.acted);
        EXPECT_EQ(answer.refusal, "\"" + c.pressed + "\" in window " +
                                      std::to_string(window->GetNumber()) + " \"" +
                                      window->GetTitle() + "\" is unavailable: " + kReason);
        EXPECT_FALSE(view->IsEnabled());
        // The path a desktop view uses, by id instead of by shown text, has to refuse as well. The
        // counter is read only after both attempts, so 0 covers the two of them.
        EXPECT_FALSE(window->ActOnView(view->GetID(), ViewAction{}));
        EXPECT_EQ(acted, 0);
        const WindowState state = window->GetState();
        const ViewDescription* described = FindDescribed(state.content, view->GetID());
        ASSERT_NE(described, nullptr);
        EXPECT_FALSE(described->enabled);
        EXPECT_EQ(described->toolTip, kReason);

        // An empty reason takes the mark off. The same command line then acts, and a count of
        // exactly 1 shows that the refused presses were not kept and run later.
        view->SetUnavailable("");
        EXPECT_TRUE(HandleWindowCommandLine("press " + window->GetTitle() + " " + c.pressed));
        EXPECT_EQ(acted, 1);
        window->Hide();
    }
}

// A control disabled for now says why: its printed value carries the
// reason, the desktop view's tool tip is the reason while it is disabled and
// its own tool tip once it is enabled again; a menu entry likewise.
TEST(UnavailableElementsTest, ADisabledElementSaysWhy)
{
    constexpr const char* kWhy = "type the partner's ID first";
    const struct
    {
        const char* what;
        std::function<std::shared_ptr<HeadlessView>()> make;
        std::string printedLabel;
        std::string printedValue;
    } cases[] = {
        {"button",
         []
         {
             auto button = std::make_shared<ButtonView>("Connect");
             // A disabled button prints the reason before its size, "disabled: type the partner's
             // ID first, 80x32", while the other kinds here put it in brackets after their value.
             button->SetFrameSize(80, 32);
             return button;
         },
         "Button Connect", std::string("disabled: ") + kWhy + ", 80x32"},
        {"picture button",
         []
         {
             return std::make_shared<ImageButtonView>(
                 "Connect button", PictureStates{"control_chat_icon", "", "", ""}, "Connect");
         },
         "Connect button", std::string("control_chat_icon (disabled: ") + kWhy + ")"},
        {"check box", [] { return std::make_shared<CheckBoxView>("Connect box", "Connect"); }, "",
         std::string("[ ] Connect (disabled: ") + kWhy + ")"},
        {"pop-up",
         []
         {
             auto popUp = std::make_shared<PopUpView>("Mode");
             popUp->SetItems({"Voice"});
             // The printed value starts with the selected item, so index 0 has to be chosen for
             // "Voice" to appear.
             popUp->SetSelected(0);
             return popUp;
         },
         "Mode", std::string("Voice \xe2\x96\xbe (disabled: ") + kWhy + ")"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto window = HeadlessWindow::Create(std::string("Disabled ") + c.what);
        const auto view = c.make();
        // The control gets a tool tip of its own first; only then can the checks tell that the
        // reason replaces it for a while and does not overwrite it.
        view->SetToolTip("Connect to the partner");
        window->GetContentView()->AddSubview(view);
        window->Show();
        view->SetEnabled(false);
        view->SetDisabledReason(kWhy);
        EXPECT_EQ(window->GetLabel(c.printedLabel), c.printedValue);
        WindowState state = window->GetState();
        const ViewDescription* described = FindDescribed(state.content, view->GetID());
        ASSERT_NE(described, nullptr);
        EXPECT_FALSE(described->enabled);
        EXPECT_EQ(described->toolTip, kWhy);

        // The reason is not cleared here: enabling alone has to bring back the control's own tool
        // tip and take the reason out of the printed value.
        view->SetEnabled(true);
        state = window->GetState();
        // The old pointer led into the state that was just replaced, so the view is looked up
        // again before anything is read from it.
        described = FindDescribed(state.content, view->GetID());
        ASSERT_NE(described, nullptr);
        EXPECT_TRUE(described->enabled);
        EXPECT_EQ(described->toolTip, "Connect to the partner");
        // A missing label falls back to "disabled", which the search then finds, so the check
        // fails when the line is lost as well as when it still says disabled.
        EXPECT_EQ(window->GetLabel(c.printedLabel).value_or("disabled").find("disabled"),
                  std::string::npos);
        window->Hide();
    }

    WindowMenuEntry refresh;
    refresh.title = "Refresh";
    refresh.enabled = false;
    refresh.disabledReason = "the partner's screen has not come yet";
    WindowMenuEntry sound;
    sound.title = "Sound";
    sound.enabled = false;
    // An entry with both a mark and a reason prints them in one pair of brackets, the mark first:
    // "(on, disabled: ...)".
    sound.mark = WindowMenuEntry::Mark::On;
    sound.disabledReason = "the partner sends no sound";
    // The lines are made from the menus alone, without a window: one pair for the menu, its label
    // "Menu View" and its entries, each in square brackets, joined by a space.
    EXPECT_EQ(MenuPrintedLines({{"View", {refresh, sound}}}),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Menu View",
                   "[Refresh (disabled: the partner's screen has not come yet)] "
                   "[Sound (on, disabled: the partner sends no sound)]"}}));
}

// The window's own buttons and its menu entries carry the mark as well; a
// disabled one without a reason still answers only that it is disabled.
TEST(UnavailableElementsTest, WindowButtonsAndMenuEntriesAnswerWithTheirReason)
{
    int acted = 0;
    const auto window = HeadlessWindow::Create("Unavailable buttons");
    // Record is enabled, so only the mark set below can make it refuse. Later is disabled and has
    // no reason to give. Both actions count, so a press that got through would show.
    window->SetButtons(
        {{"Record", "", true, [&acted] { ++acted; }}, {"Later", "", false, [&acted] { ++acted; }}});
    window->SetButtonUnavailable("Record", "this version cannot record yet");
    WindowMenuEntry chat;
    chat.title = "Chat";
    chat.action = [&acted] { ++acted; };
    // A menu entry carries its reason in a field of its own, whereas a button is marked through
    // the window, which finds it by its title.
    chat.unavailable = kReason;
    WindowMenuEntry refresh;
    refresh.title = "Refresh";
    refresh.enabled = false;
    refresh.action = [&acted] { ++acted; };
    window->SetMenus({{"Audio", {chat, refresh}}});
    window->Show();
    const std::string name =
        "window " + std::to_string(window->GetNumber()) + " \"Unavailable buttons\"";

    // The capture starts after Show(), so that what showing the window prints stays out of the
    // text that is searched.
    testing::internal::CaptureStdout();
    window->Print();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        printed.find("  Buttons: [Record (unavailable: this version cannot record yet)] [Later "
                     "(disabled)]\n"),
        std::string::npos)
        << printed;
    EXPECT_NE(printed.find(std::string("  Menu Audio: [Chat (unavailable: ") + kReason +
                           ")] [Refresh (disabled)]\n"),
              std::string::npos)
        << printed;
    // A button's refusal names the window before it says why, a menu entry's names it at the end.
    // The entry itself is given by its path, as in "Audio > Chat".
    const struct
    {
        std::string line;
        std::string refusal;
    } cases[] = {
        {"press Unavailable buttons Record",
         "button \"Record\" in " + name + " is unavailable: this version cannot record yet"},
        {"press Unavailable buttons Later", "button \"Later\" in " + name + " is disabled"},
        {"choose Unavailable buttons Audio > Chat",
         std::string("Audio > Chat is unavailable: ") + kReason + " in " + name},
        {"choose Unavailable buttons Audio > Refresh", "Audio > Refresh is disabled in " + name},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const WindowCommandAnswer answer = HandleWindowCommandLine(c.line);
        EXPECT_FALSE(answer.acted);
        EXPECT_EQ(answer.refusal, c.refusal);
    }
    EXPECT_EQ(acted, 0);
    const WindowState state = window->GetState();
    // back() on an empty vector is undefined, so this has to end the test before the last child is
    // taken; the size check below does the same for the two indexed buttons.
    ASSERT_FALSE(state.content.children.empty());
    const ViewDescription& row = state.content.children.back();
    ASSERT_EQ(row.kind, ViewKind::ButtonRow);
    ASSERT_EQ(row.children.size(), 2U);
    EXPECT_FALSE(row.children[0].enabled);
    EXPECT_EQ(row.children[0].toolTip, "this version cannot record yet");

    // The mark stays with the title when the buttons are set anew, until
    // it is taken off.
    window->SetButtons({{"Record", "", true, [&acted] { ++acted; }}});
    EXPECT_FALSE(HandleWindowCommandLine("press Unavailable buttons Record"));
    window->SetButtonUnavailable("Record", "");
    EXPECT_TRUE(HandleWindowCommandLine("press Unavailable buttons Record"));
    EXPECT_EQ(acted, 1);
    window->Hide();
}

// A picture that could not be written says why, on the verb's answer.
TEST(UnavailableElementsTest, ASnapshotThatFailsAnswersWithTheHandlersReason)
{
    const auto window = HeadlessWindow::Create("Unwritten picture");
    // The handler reports failure by returning false and puts the cause into `why`. It touches no
    // file, so the test does not depend on the disk.
    window->SetSnapshotHandler(
        [](const std::string& path, std::string& why)
        {
            why = "cannot write " + path + ": No space left on device";
            return false;
        });
    window->Show();
    const WindowCommandAnswer answer =
        HandleWindowCommandLine("snapshot Unwritten picture /full/a.png");
    EXPECT_FALSE(answer.acted);
    // The window supplies its number, title and the path, and the handler's text follows after the
    // colon, which is why the path appears twice.
    EXPECT_EQ(answer.refusal, "window " + std::to_string(window->GetNumber()) +
                                  " \"Unwritten picture\" wrote no picture to \"/full/a.png\": "
                                  "cannot write /full/a.png: No space left on device");
    window->Hide();
}

}  // namespace
}  // namespace klplatform
