/*
 * Drives headless windows through direct calls such as Press and Click and through text lines
 * given to HandleWindowCommandLine, then compares what came out. Handlers are lambdas that append
 * to a local vector or raise a counter, so a test can check both the returned bool and the exact
 * order of the effects. Printing is checked through GetPrintCount and through standard output
 * captured between CaptureStdout and GetCapturedStdout, which have to be called in pairs.
 * Visibility is state that most commands depend on, so a test calls Show before it expects a line
 * to be accepted. The last window test also runs the main loop, because held prints depend on its
 * turns.
 */
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/WindowPicture.h"
#include "platform/application/windows/menus/WindowMenu.h"
#include "tests/platform/application/windows/CountingWindowView.h"

namespace klplatform
{
namespace
{

// A window that an object of static lifetime holds to the end, as the
// interface holds the control panel of an incoming session, made before
// the window layer's own objects: it closes in the exit handlers, after
// those of the window layer that were made later.
struct WindowHeldToTheEnd
{
    ~WindowHeldToTheEnd()
    {
        // The pointer is filled only inside the death test's child process. In other runs it is
        // still null when the exit handlers come, and nothing is hidden.
        if (window)
        {
            window->Hide();
        }
    }
    // Shared ownership keeps the window alive after the test statement. The destructor body runs
    // before its members are destroyed, so Hide still has a whole window to work on, and the
    // reference is dropped just after.
    std::shared_ptr<HeadlessWindow> window;
} g_windowHeldToTheEnd;

TEST(HeadlessWindowDeathTest, AWindowThatClosesInTheExitHandlersEndsTheProgramCleanly)
{
    // In this style the child starts the test program anew and runs up to the statement below,
    // instead of going on from a fork of a process that may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the destructors of static objects, which is the moment under test; returning
    // from the statement or calling _exit would not do. A crash in those destructors ends the
    // child by a signal, so the check for exit code 0 fails.
    EXPECT_EXIT(
        {
            g_windowHeldToTheEnd.window = HeadlessWindow::Create("Held to the end");
            g_windowHeldToTheEnd.window->Show();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(HeadlessWindowTest, ButtonsArePressedByTitleOrKeyWhileEnabled)
{
    const auto window = HeadlessWindow::Create("Box");
    std::vector<std::string> pressed;
    // The keys are the characters that Return and Escape send. The third button starts disabled,
    // so its action is there only to show up in the list if it were run by mistake.
    window->SetButtons({{"OK", "\r", true, [&pressed] { pressed.push_back("OK"); }},
                        {"Cancel", "\x1b", true, [&pressed] { pressed.push_back("Cancel"); }},
                        {"Later", "", false, [&pressed] { pressed.push_back("Later"); }}});
    EXPECT_TRUE(window->Press("OK"));
    EXPECT_TRUE(window->PressKey("\x1b"));
    // A disabled button answers false just as a title that no button bears, so a caller cannot
    // tell the two apart by the result.
    EXPECT_FALSE(window->Press("Later"));
    EXPECT_FALSE(window->Press("Missing"));
    EXPECT_FALSE(window->PressKey(""));
    // Disabling goes by title but also stops the button's key. That is why the list below holds
    // "OK" once, from the press by title, and not a second time from Return.
    window->SetButtonEnabled("OK", false);
    EXPECT_FALSE(window->PressKey("\r"));
    EXPECT_EQ(pressed, (std::vector<std::string>{"OK", "Cancel"}));
}

// A picture that never has pixels: a window of a live picture.
class NoPixels final : public WindowPicture
{
public:
    // Returns false without calling the reader. The Escape test needs only that a picture is set
    // on the window, not what it shows.
    bool ReadPixels(const Reader&) const override { return false; }
};

// Escape on each sort of window: what it presses, and whether the window
// closed through its close handler.
TEST(HeadlessWindowTest, EscapePressesCancelOrABoxsOnlyButtonElseClosesAWindowWithoutKeysOfItsOwn)
{
    // A row gives the window's make-up and the one effect expected of Escape. An enabled Cancel
    // comes first, then the only button of a box, then the close handler; a menu bar or a picture
    // keeps Escape from closing the window.
    const struct
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> buttons;
        bool menuBar;
        bool picture;
        // Matters only for the button with the Escape key. When that button is disabled nothing
        // happens at all: Escape does not fall through to the close handler.
        bool cancelEnabled;
        // The button pressed, "close" for the close handler, "" for none.
        const char* expected;
    } cases[] = {
        {"dialog with Cancel", {{"OK", "\r"}, {"Cancel", "\x1b"}}, false, false, true, "Cancel"},
        {"Cancel disabled", {{"OK", "\r"}, {"Cancel", "\x1b"}}, false, false, false, ""},
        {"box with one button", {{"OK", "\r"}}, false, false, true, "OK"},
        {"window without Cancel", {{"Host", ""}, {"Join", "\r"}}, false, false, true, "close"},
        {"window without buttons", {}, false, false, true, "close"},
        {"main window", {{"Connect", "\r"}, {"Meeting", ""}}, true, false, true, ""},
        {"remote picture", {}, false, true, true, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto window = HeadlessWindow::Create("Escape");
        std::vector<std::string> pressed;
        std::vector<HeadlessWindow::Button> buttons;
        for (const auto& [title, key] : c.buttons)
        {
            // For OK the key differs from Escape, so the button is enabled whatever the row says;
            // for Cancel the row's cancelEnabled decides. The init capture makes a copy of the
            // title, since a structured binding cannot be captured by its plain name before C++20.
            buttons.push_back({title, key, key != "\x1b" || c.cancelEnabled,
                               [&pressed, title = title] { pressed.push_back(title); }});
        }
        window->SetButtons(buttons);
        if (c.menuBar)
        {
            window->SetMenus({WindowMenu{"Account", {}}});
        }
        if (c.picture)
        {
            window->SetPicture(std::make_shared<NoPixels>());
        }
        // Set in all the rows, so that an unwanted close also leaves a trace in the list instead
        // of passing unseen. The window is never shown here: Escape is handled on a hidden window
        // too.
        window->SetCloseHandler([&pressed] { pressed.push_back("close"); });
        // The result is true both for a pressed button and for a close through the handler, so
        // only the list compared next tells which of them happened.
        EXPECT_EQ(window->PressEscape(), std::string(c.expected) != "");
        EXPECT_EQ(pressed, std::string(c.expected).empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{c.expected});
    }
}

TEST(HeadlessWindowTest, AShownWindowPrintsWhenShownAndWhenAValueChanges)
{
    const auto window = HeadlessWindow::Create("Printed");
    window->SetLabel("A", "1");
    // Values set before the first Show are stored without a print; Show then prints them together,
    // which makes the count 1.
    EXPECT_EQ(window->GetPrintCount(), 0);
    window->Show();
    EXPECT_EQ(window->GetPrintCount(), 1);
    // Setting the value that is already there is no change and prints nothing.
    window->SetLabel("A", "1");
    EXPECT_EQ(window->GetPrintCount(), 1);
    window->SetLabel("A", "2");
    window->SetTitle("Printed again");
    // One print for Show, one for the label going from 1 to 2 and one for the new title make 3.
    EXPECT_EQ(window->GetPrintCount(), 3);
    window->Hide();
    // A hidden window still takes the value, as GetLabel shows, but the count stays at 3.
    window->SetLabel("A", "3");
    EXPECT_EQ(window->GetPrintCount(), 3);
    EXPECT_EQ(window->GetLabel("A"), "3");
}

TEST(HeadlessWindowTest, ACommandLinePressesAButtonOfAShownWindow)
{
    const auto window = HeadlessWindow::Create("Two Words");
    int pressed = 0;
    window->SetButtons({{"Do it", "", true, [&pressed] { ++pressed; }}});
    EXPECT_FALSE(HandleWindowCommandLine("press Two Words Do it")) << "not shown";
    window->Show();
    // Both the window's title and the button's title contain a space, so the line cannot be cut at
    // the first blank: "Two Words" has to be recognised as a window's title, and the rest, "Do
    // it", is the button.
    EXPECT_TRUE(HandleWindowCommandLine("press Two Words Do it"));
    EXPECT_TRUE(HandleWindowCommandLine("press " + std::to_string(window->GetNumber()) + " Do it"));
    EXPECT_FALSE(HandleWindowCommandLine("press Two Words Nothing"));
    EXPECT_FALSE(HandleWindowCommandLine("open Two Words"));
    EXPECT_FALSE(HandleWindowCommandLine("press"));
    // One press by title and one by number; the refused lines ran nothing.
    EXPECT_EQ(pressed, 2);

    // "close": the close handler decides; without one the window hides.
    int closeAsked = 0;
    window->SetCloseHandler([&closeAsked] { ++closeAsked; });
    // The line counts as handled once the handler has been asked, even though the handler leaves
    // the window open.
    EXPECT_TRUE(HandleWindowCommandLine("close Two Words"));
    EXPECT_EQ(closeAsked, 1);
    EXPECT_TRUE(window->IsVisible());
    // A null handler restores the default, so the next close hides the window itself.
    window->SetCloseHandler(nullptr);
    EXPECT_TRUE(HandleWindowCommandLine("close " + std::to_string(window->GetNumber())));
    EXPECT_FALSE(window->IsVisible());
    EXPECT_FALSE(HandleWindowCommandLine("close Two Words")) << "no longer shown";
}

// A password typed into a secure field reaches its handler; the window
// prints only that the field holds text.
TEST(HeadlessWindowTest, AnOverlaysAppearancePrintsFirstAndAnOrdinaryWindowsNot)
{
    const auto window = HeadlessWindow::Create("Veiled");
    window->SetLabel("A", "1");
    testing::internal::CaptureStdout();
    window->Show();
    // Each field set here yields one word of the printed line: borderless, see-through for not
    // opaque, and the alpha after "white".
    WindowAppearance appearance;
    appearance.borderless = true;
    appearance.opaque = false;
    appearance.backgroundAlpha = 0.25;
    window->SetAppearance(appearance);
    // The same appearance a second time must not print. Show, the first SetAppearance and the
    // return to the default below make the 3 prints counted.
    window->SetAppearance(appearance);
    window->SetAppearance(WindowAppearance{});
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(window->GetPrintCount(), 3) << "a change prints, the same appearance again not";
    // The label follows the title directly in the first print, which shows that the default
    // appearance adds no line of its own.
    EXPECT_NE(printed.find("[window] Veiled\n  A: 1\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  Appearance: borderless, see-through, white 0.25\n  A: 1\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(window->GetState().appearance, WindowAppearance{});
    window->Hide();
}

TEST(HeadlessWindowTest, ASecureFieldNeverPrintsItsText)
{
    const auto window = HeadlessWindow::Create("Secure Field Window");
    std::vector<std::string> typed;
    window->AddSecureTextField("PartnerPassword",
                               [&typed](const std::string& text) { typed.push_back(text); });
    EXPECT_EQ(window->GetLabel("PartnerPassword"), "");
    window->Show();
    // The field's name ends at the first blank after it; the rest of the line is the text, blanks
    // included, so the handler receives "s3 cret" whole.
    EXPECT_TRUE(HandleWindowCommandLine("set Secure Field Window PartnerPassword s3 cret"));
    // Four stars stand for a text of seven characters, so the label does not give away the length
    // either.
    EXPECT_EQ(window->GetLabel("PartnerPassword"), "****");
    EXPECT_TRUE(HandleWindowCommandLine("set Secure Field Window PartnerPassword"));
    EXPECT_EQ(window->GetLabel("PartnerPassword"), "") << "emptied";
    EXPECT_EQ(typed, (std::vector<std::string>{"s3 cret", ""}));
}

TEST(HeadlessWindowTest, CommandLinesTypeIntoFieldsShowWindowsAndWriteSnapshots)
{
    const auto window = HeadlessWindow::Create("Remote Screen");
    std::vector<std::string> typed;
    // The handler gets the text of a "set" line as typed. Unlike the secure field, this one is
    // expected to be readable through its label.
    window->AddTextField("PartnerID", [&typed](const std::string& text) { typed.push_back(text); });
    EXPECT_EQ(window->GetLabel("PartnerID"), "") << "a field prints as an empty label";
    window->Show();

    EXPECT_TRUE(HandleWindowCommandLine("set Remote Screen PartnerID 123 456 789"));
    // A line that ends after the field's name sets an empty text. It is accepted and reaches the
    // handler like any other, hence the second entry in the list below.
    EXPECT_TRUE(
        HandleWindowCommandLine("set " + std::to_string(window->GetNumber()) + " PartnerID"));
    EXPECT_FALSE(HandleWindowCommandLine("set Remote Screen Password secret")) << "no such field";
    EXPECT_FALSE(HandleWindowCommandLine("set Nowhere PartnerID 1"));
    EXPECT_EQ(typed, (std::vector<std::string>{"123 456 789", ""}));
    EXPECT_EQ(window->GetLabel("PartnerID"), "");

    int printed = window->GetPrintCount();
    // Showing a window that is already visible prints it again, so the command can be used to have
    // the current state written out.
    EXPECT_TRUE(HandleWindowCommandLine("show Remote Screen"));
    EXPECT_EQ(window->GetPrintCount(), ++printed);
    window->Hide();
    EXPECT_TRUE(HandleWindowCommandLine("show " + std::to_string(window->GetNumber())))
        << "a hidden window is found by its number";
    EXPECT_EQ(window->GetPrintCount(), ++printed);
    window->Show();
    ++printed;
    EXPECT_FALSE(HandleWindowCommandLine("show Nowhere"));

    EXPECT_FALSE(HandleWindowCommandLine("snapshot Remote Screen /tmp/a.png")) << "no picture";
    std::vector<std::string> files;
    // The handler's result decides the command's result, and with it whether the line about the
    // written picture is printed.
    window->SetSnapshotHandler(
        [&files](const std::string& path)
        {
            files.push_back(path);
            return path != "/refused.png";
        });
    testing::internal::CaptureStdout();
    EXPECT_TRUE(HandleWindowCommandLine("snapshot Remote Screen /tmp/screen.png"));
    EXPECT_FALSE(HandleWindowCommandLine("snapshot Remote Screen /refused.png"));
    // Compared as a whole, not searched: any further output during the two commands would fail the
    // test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[snapshot] window " + std::to_string(window->GetNumber()) +
                  " \"Remote Screen\" wrote \"/tmp/screen.png\"\n")
        << "the written picture is said, the refused one is not";
    EXPECT_EQ(files, (std::vector<std::string>{"/tmp/screen.png", "/refused.png"}));

    EXPECT_FALSE(HandleWindowCommandLine("type Remote Screen hello")) << "takes no key strokes";
    std::vector<std::string> keys;
    window->SetTextInputHandler(
        [&keys](const std::string& text)
        {
            keys.push_back(text);
            return true;
        });
    // The two blanks between the words must survive, so the text is taken as the remainder of the
    // line and not put together again from split words.
    EXPECT_TRUE(HandleWindowCommandLine("type Remote Screen hello  there"));
    EXPECT_FALSE(HandleWindowCommandLine("type Nowhere hello"));
    // A title that begins like another window's number still names itself.
    const auto numbered = HeadlessWindow::Create(std::to_string(window->GetNumber()) + " 000 001");
    numbered->Show();
    numbered->SetTextInputHandler(
        [&keys](const std::string& text)
        {
            keys.push_back("numbered: " + text);
            return true;
        });
    EXPECT_TRUE(HandleWindowCommandLine("type " + numbered->GetTitle() + " Hi there"));
    // The prefix tells which window's handler ran, so a line that went to the wrong window would
    // be seen here.
    EXPECT_EQ(keys, (std::vector<std::string>{"hello  there", "numbered: Hi there"}));
}

TEST(HeadlessWindowTest, ACommandLineClicksIntoAShownWindowAtAPoint)
{
    const auto window = HeadlessWindow::Create("Click Me");
    std::vector<std::pair<double, double>> clicks;
    window->SetClickHandler([&clicks](double x, double y) { clicks.emplace_back(x, y); });
    EXPECT_FALSE(HandleWindowCommandLine("click Click Me 10 20")) << "not shown";
    window->Show();
    // The coordinates are the last two words and what stands before them names the window, which
    // lets the title contain a blank.
    EXPECT_TRUE(HandleWindowCommandLine("click Click Me 10 20"));
    EXPECT_TRUE(HandleWindowCommandLine("click " + std::to_string(window->GetNumber()) + " 2.5 0"));
    // The lines lack a coordinate, have one that is no number or has a letter behind it ("20z" is
    // not read as 20), name no window or an unknown one, or give as the window a number beyond the
    // range of a double. None may reach the click handler.
    for (const char* malformed :
         {"click Click Me 10", "click Click Me x 20", "click Click Me 10 20z", "click  10 20",
          "click Nobody 1 2", "click 1e999 1 2", "click"})
    {
        SCOPED_TRACE(malformed);
        EXPECT_FALSE(HandleWindowCommandLine(malformed));
    }
    EXPECT_EQ(clicks, (std::vector<std::pair<double, double>>{{10, 20}, {2.5, 0}}));
    window->SetClickHandler(nullptr);
    // Without a handler a click is refused, even on a window that is shown.
    EXPECT_FALSE(window->Click(1, 1));
}

TEST(HeadlessWindowTest, WindowsHaveNumbersOfTheirOwnAndCentreOnTheScreen)
{
    const auto first = HeadlessWindow::Create("A");
    // The titles are equal on purpose: only the number tells these two windows apart.
    const auto second = HeadlessWindow::Create("A");
    EXPECT_NE(first->GetNumber(), second->GetNumber());
    EXPECT_GT(first->GetNumber(), 0);
    first->SetFrame({0, 0, 440, 100});
    first->Center();
    const auto screen = MainScreenFrame();
    // On a screen of 1440 by 900, for example, the frame would start at (1440 - 440) / 2 = 500 and
    // (900 - 100) / 2 = 400. Centring keeps the size.
    EXPECT_EQ(first->GetFrame(),
              (WindowFrame{(screen.width - 440) / 2, (screen.height - 100) / 2, 440, 100}));
}

TEST(HeadlessWindowTest, TheFocusIsAViewInTheWindowAndTheInitialOneTakesItOnShow)
{
    const auto window = HeadlessWindow::Create("Focus");
    const auto other = HeadlessWindow::Create("Elsewhere");
    const auto field = std::make_shared<HeadlessView>("Field", "Name");
    const auto stranger = std::make_shared<HeadlessView>("Field", "Stranger");
    window->GetContentView()->AddSubview(field);
    other->GetContentView()->AddSubview(stranger);

    // This only notes the view; the window has no focus until Show hands it over.
    window->SetInitialFirstResponder(field);
    EXPECT_FALSE(window->GetFirstResponder());
    testing::internal::CaptureStdout();
    window->Show();
    EXPECT_EQ(window->GetFirstResponder(), field);
    // Focus is given only to a view in this window's own tree. A view of another window and one
    // that is in no window are both refused, and the present focus stays as it was.
    EXPECT_FALSE(window->MakeFirstResponder(stranger));
    EXPECT_FALSE(window->MakeFirstResponder(std::make_shared<HeadlessView>()));
    EXPECT_EQ(window->GetFirstResponder(), field);
    // A view that leaves the window is no longer its focus.
    field->RemoveFromSuperview();
    EXPECT_FALSE(window->GetFirstResponder());
    // Prints once more now that the focus is gone, so that the output below can prove the focus
    // line has left too.
    window->Print();
    // Null is a valid request and means no focus, so it succeeds where a foreign view fails.
    EXPECT_TRUE(window->MakeFirstResponder(nullptr));
    window->Hide();
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string focused = "[window] Focus\n  Focus: Field Name\n";
    EXPECT_EQ(printed.find(focused), 0U) << printed;
    // The search starts behind the first print. The title "Focus" cannot match by accident, since
    // a line break follows it and not a colon.
    EXPECT_EQ(printed.find("Focus: ", focused.size()), std::string::npos) << printed;
}

TEST(HeadlessWindowTest, ATransientWindowClosesWhenAnotherWindowTakesAPressOrClick)
{
    const auto transient = HeadlessWindow::Create("Transient");
    transient->SetTransient(true);
    transient->SetFrame({0, 0, 100, 50});
    const auto other = HeadlessWindow::Create("Other");
    // A button without an action still counts as pressed, which is enough to close the transient
    // window.
    other->SetButtons({{"OK", "", true, nullptr}});
    other->SetClickHandler([](double, double) {});
    transient->SetClickHandler([](double, double) {});
    testing::internal::CaptureStdout();
    other->Show();
    transient->Show();
    // A press that finds no button is not taken by the window, so the transient one stays open.
    EXPECT_FALSE(other->Press("Missing"));
    EXPECT_TRUE(transient->IsVisible());
    EXPECT_TRUE(other->Press("OK"));
    EXPECT_FALSE(transient->IsVisible());
    transient->Show();
    // The point lies just inside the 100 by 50 frame. A click that the transient window takes
    // itself must not close it.
    EXPECT_TRUE(transient->Click(99, 49));
    EXPECT_TRUE(transient->IsVisible());
    EXPECT_TRUE(other->Click(1, 1));
    EXPECT_FALSE(transient->IsVisible());
    other->Hide();
    testing::internal::GetCapturedStdout();
}

TEST(TextMetricsTest, LinesBreakAtTheWidthAndAtLineBreaks)
{
    const double w = TextMetrics::kCharacterWidth;
    const double h = TextMetrics::kLineHeight;
    const struct
    {
        std::wstring text;
        double maximum;
        double width, height;
    } cases[] = {
        {L"", 0, 0, h},
        {L"abc", 0, 3 * w, h},
        {L"abc\nde", 0, 3 * w, 2 * h},
        {L"abcdefghij", 4 * w, 4 * w, 3 * h},
        {L"ab\ncdefgh", 4 * w, 4 * w, 3 * h},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.maximum);
        EXPECT_EQ(TextMetrics::Measure(c.text, c.maximum), std::make_pair(c.width, c.height));
    }
}

}  // namespace
}  // namespace klplatform

namespace klplatform
{
namespace
{

// A window whose values arrive over several turns prints once, complete;
// a desktop view draws every step; later changes and a close print at once.
TEST(HeadlessWindowTest, AHeldFirstPrintWaitsUntilTheWindowIsStill)
{
    using namespace std::chrono_literals;
    const auto view = std::make_shared<CountingWindowView>();
    // The view is registered for the whole process, so it must be removed again below, or it would
    // go on counting the windows of later tests.
    AddWindowView(view);
    const auto held = HeadlessWindow::Create("Held");
    const auto closedEarly = HeadlessWindow::Create("Closed early");
    held->SetLabel("Status", "");
    MainLoop& loop = MainLoop::Instance();
    int printsWhenStill = -1;
    testing::internal::CaptureStdout();
    // The hold works only on the loop's thread, so it is asked for in a posted task. Posting
    // before Run is enough: the tasks wait until the loop turns.
    loop.Post(
        [&]
        {
            held->HoldFirstPrintUntilStill();
            held->Show();
            closedEarly->HoldFirstPrintUntilStill();
            closedEarly->Show();
            // Closing ends the hold: the window's first print is written before the line that says
            // it closed, so a window shown and hidden in one turn still appears in the output.
            closedEarly->Hide();
        });
    // Three values in three later turns, as the status, its light and the ID
    // come in.
    std::function<void(int)> step = [&](int value)
    {
        held->SetLabel("Status", std::to_string(value));
        if (value < 3)
        {
            loop.Post([&step, value] { step(value + 1); });
        }
    };
    loop.Post([&step] { step(1); });
    // Waits a little beyond the longest time a first print may be held, so by then it must have
    // happened. The count is noted before the next label changes it.
    loop.PostDelayed(HeadlessWindow::kFirstPrintLimit + 100ms,
                     [&]
                     {
                         printsWhenStill = held->GetPrintCount();
                         held->SetLabel("Status", "later");
                         held->Hide();
                         loop.Stop();
                     });
    loop.Run();
    const std::string printed = testing::internal::GetCapturedStdout();
    RemoveWindowView(view);
    EXPECT_EQ(1, printsWhenStill) << printed;
    EXPECT_EQ(2, held->GetPrintCount());
    // The value between the first and the last was replaced while the print was held, so it must
    // not be found anywhere in the output.
    EXPECT_EQ(std::string::npos, printed.find("Status: 2")) << printed;
    EXPECT_NE(std::string::npos, printed.find("[window] Held\n  Status: 3\n")) << printed;
    EXPECT_NE(std::string::npos, printed.find("Status: later")) << printed;
    // Each step reached the desktop view at once (Show and three values,
    // then the later one, for the held window; the other one's Show).
    EXPECT_LE(6, view->changes.load());
    EXPECT_NE(std::string::npos,
              printed.find("[window] Closed early\n[window closed] Closed early\n"))
        << printed;
    // Off the loop's thread nothing is held.
    const auto plain = HeadlessWindow::Create("Plain");
    plain->HoldFirstPrintUntilStill();
    plain->Show();
    // Run has returned, so this thread no longer counts as the loop's and Show prints without
    // waiting.
    EXPECT_EQ(1, plain->GetPrintCount());
    plain->Hide();
}

}  // namespace
}  // namespace klplatform
