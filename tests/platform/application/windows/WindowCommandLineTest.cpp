#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/input/WindowInput.h"
#include "platform/application/windows/panels/OpenPanel.h"
#include "platform/application/windows/views/ControlViews.h"

namespace klplatform
{
namespace
{

constexpr const char* kVerbs =
    "verbs: choose, click, close, drop, focus, foreign-window, hold, key, mouse, move, open, "
    "open-panel, page, "
    "press, "
    "select, "
    "set, show, "
    "snapshot, "
    "status-item, type, wheel";

constexpr const char* kMouseUsage =
    "usage: mouse <window> <move|down|up|down-right|up-right|down-middle|up-middle> <x> <y>";
constexpr const char* kWheelUsage = "usage: wheel <window> <vertical|horizontal> <lines> <x> <y>";

// Replaces "{box}" and "{hidden}" by the two windows' numbers.
std::string WithNumbers(std::string text, std::int64_t box, std::int64_t hidden)
{
    for (const auto& [mark, number] :
         std::vector<std::pair<std::string, std::int64_t>>{{"{box}", box}, {"{hidden}", hidden}})
    {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
        {
            text.replace(at, mark.size(), std::to_string(number));
        }
    }
    return text;
}

// Every line that does nothing answers why, in one line; the windows'
// handlers never run for such a line.
TEST(WindowCommandLineTest, EveryRefusedLineSaysWhy)
{
    const auto box = HeadlessWindow::Create("Cmd Box");
    int pressed = 0;
    int edited = 0;
    box->SetButtons({{"OK", "\r", true, [&pressed] { ++pressed; }},
                     {"Later", "", false, [&pressed] { ++pressed; }}});
    box->AddTextField("Name", [&edited](const std::string&) { ++edited; });
    box->Show();
    const auto hidden = HeadlessWindow::Create("Cmd Sleeping");
    hidden->SetButtons({{"OK", "", true, [&pressed] { ++pressed; }}});
    hidden->AddTextField("Name", [&edited](const std::string&) { ++edited; });
    hidden->SetTextInputHandler([](const std::string&) { return true; });
    hidden->SetClickHandler([&pressed](double, double) { ++pressed; });
    hidden->SetPointerInputHandler([&pressed](const PointerInput&) { return ++pressed > 0; });
    hidden->SetKeyInputHandler([&pressed](const KeyInput&) { return ++pressed > 0; });
    const auto page = [&pressed](const std::string&, const std::string&, const std::string&)
    { return ++pressed > 0; };
    box->SetPageRequestHandler(page);
    hidden->SetPageRequestHandler(page);

    struct Case
    {
        std::string line;
        // The whole answer, or its start when `prefixOnly`.
        std::string answer;
        bool prefixOnly = false;
    };
    const std::string noWindowTail = "; shown windows: ";
    const std::vector<Case> cases = {
        {"", std::string("empty line; ") + kVerbs},
        {"unfold Cmd Box", std::string("unknown verb \"unfold\"; ") + kVerbs},
        {"Press Cmd Box OK", std::string("unknown verb \"Press\"; ") + kVerbs},
        {"press", "usage: press <window> <button>"},
        {"press ", "usage: press <window> <button>"},
        {"press Cmd", "usage: press <window> <button>"},
        {"press Nowhere OK", "no window at the start of \"Nowhere OK\"" + noWindowTail, true},
        {"press Cmd Box Missing",
         "no button \"Missing\" in window {box} \"Cmd Box\"; buttons: \"OK\", \"Later\""},
        {"press Cmd Box Later", "button \"Later\" in window {box} \"Cmd Box\" is disabled"},
        {"press Cmd Sleeping OK", "window {hidden} \"Cmd Sleeping\" is hidden"},
        {"press {hidden} OK", "window {hidden} \"Cmd Sleeping\" is hidden"},
        {"close", "usage: close <window>"},
        {"close Nowhere", "no window \"Nowhere\"" + noWindowTail, true},
        {"close Cmd Sleeping", "window {hidden} \"Cmd Sleeping\" is hidden"},
        {"set Cmd Box Password secret",
         "no field \"Password\" in window {box} \"Cmd Box\"; fields: \"Name\""},
        {"set Nowhere Name text", "no window at the start of \"Nowhere Name text\"" + noWindowTail,
         true},
        {"set Cmd Sleeping Name text", "window {hidden} \"Cmd Sleeping\" is hidden"},
        {"set {box}", "usage: set <window> <field> <text>"},
        {"select Cmd Box Local a.txt",
         "window {box} \"Cmd Box\" has no row \"a.txt\" in table \"Local\""},
        {"select Cmd Sleeping Local a.txt", "window {hidden} \"Cmd Sleeping\" is hidden"},
        {"select {box} Local",
         "no row after the table \"Local\" for window {box} \"Cmd Box\"; usage: select <window> "
         "<table> [+] <row>"},
        {"select {box} Local + ",
         "no row after the table \"Local\" for window {box} \"Cmd Box\"; usage: select <window> "
         "<table> [+] <row>"},
        {"select {box}", "usage: select <window> <table> [+] <row>"},
        {"open Cmd Box Local a.txt",
         "window {box} \"Cmd Box\" opens no row \"a.txt\" in table \"Local\""},
        {"open Cmd Sleeping Local a.txt", "window {hidden} \"Cmd Sleeping\" is hidden"},
        {"open {box} Local",
         "no row after the table \"Local\" for window {box} \"Cmd Box\"; usage: open <window> "
         "<table> <row>"},
        {"open {box}", "usage: open <window> <table> <row>"},
        {"click Cmd Box 10 20", "window {box} \"Cmd Box\" takes no clicks"},
        {"click Cmd Box 10 high", "usage: click <window> <x> <y>"},
        {"click Cmd Box 10", "usage: click <window> <x> <y>"},
        {"click Nowhere 10 20", "no window at the start of \"Nowhere 10 20\"" + noWindowTail, true},
        {"click Cmd Sleeping 10 20", "window {hidden} \"Cmd Sleeping\" is hidden"},
        {"type Cmd Box hello", "window {box} \"Cmd Box\" took no typed text"},
        {"type Cmd Sleeping hello", "window {hidden} \"Cmd Sleeping\" is hidden"},
        {"snapshot Cmd Box /tmp/box.png",
         "window {box} \"Cmd Box\" wrote no picture to \"/tmp/box.png\""},
        {"show Nowhere", "no window \"Nowhere\"" + noWindowTail, true},
        {"show", "usage: show <window>"},
        {"mouse Cmd Box down 1 2", "window {box} \"Cmd Box\" takes no mouse input"},
        {"mouse Cmd Sleeping down 1 2", "window {hidden} \"Cmd Sleeping\" is hidden"},
        {"mouse Cmd Box drag 1 2",
         "no mouse action \"drag\"; actions: move, down, up, down-right, up-right, down-middle, "
         "up-middle"},
        {"mouse Cmd Box down 1", kMouseUsage},
        {"mouse Cmd Box down 1 y", kMouseUsage},
        {"wheel Cmd Box vertical 3 1 2", "window {box} \"Cmd Box\" takes no mouse input"},
        {"wheel Cmd Box sideways 3 1 2", kWheelUsage},
        {"wheel Cmd Box vertical 1.5 1 2", kWheelUsage},
        {"wheel Cmd Box vertical 40000 1 2", kWheelUsage},
        {"key Cmd Box down a", "window {box} \"Cmd Box\" takes no key input"},
        {"key Cmd Sleeping down a", "window {hidden} \"Cmd Sleeping\" is hidden"},
        {"key Cmd Box press a", "usage: key <window> <down|up> <key>"},
        {"page {box} PUT /form", "no method \"PUT\"; methods: GET, POST"},
        {"page {box} GET", "no path after GET"},
        {"page {box} GET ", "no path after GET"},
        {"page {box} POST  /form name=x", "no path after POST"},
        {"page {box} POST  ", "no path after POST"},
        {"page Cmd Sleeping GET /", "window {hidden} \"Cmd Sleeping\" is hidden"},
        {"key Cmd Box down ab",
         "no key \"ab\"; keys: one character, return, tab, space, backspace, delete, escape, "
         "left, right, up, down, home, end, pageup, pagedown, f1 to f12, shift, control, "
         "option, command"},
        {"key Cmd Box down f13",
         "no key \"f13\"; keys: one character, return, tab, space, backspace, delete, escape, "
         "left, right, up, down, home, end, pageup, pagedown, f1 to f12, shift, control, "
         "option, command"},
    };
    for (const Case& test : cases)
    {
        const std::string line = WithNumbers(test.line, box->GetNumber(), hidden->GetNumber());
        SCOPED_TRACE(line);
        const WindowCommandAnswer answer = HandleWindowCommandLine(line);
        EXPECT_FALSE(answer.acted);
        const std::string expected =
            WithNumbers(test.answer, box->GetNumber(), hidden->GetNumber());
        if (test.prefixOnly)
        {
            EXPECT_EQ(answer.refusal.substr(0, expected.size()), expected);
            // The shown windows are listed, the hidden one is not.
            EXPECT_NE(answer.refusal.find(std::to_string(box->GetNumber()) + " \"Cmd Box\""),
                      std::string::npos)
                << answer.refusal;
            EXPECT_EQ(answer.refusal.find("Cmd Sleeping"), std::string::npos) << answer.refusal;
        }
        else
        {
            EXPECT_EQ(answer.refusal, expected);
        }
        EXPECT_EQ(answer.refusal.find('\n'), std::string::npos);
    }
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(edited, 0);
}

TEST(WindowCommandLineTest, ALineThatActsAnswersNothingMore)
{
    const auto box = HeadlessWindow::Create("Cmd Acting Box");
    int pressed = 0;
    box->SetButtons({{"OK", "\r", true, [&pressed] { ++pressed; }}});
    box->Show();
    const auto hidden = HeadlessWindow::Create("Cmd Acting Hidden");
    for (const std::string& line :
         {std::string("press Cmd Acting Box OK"), std::string("show Cmd Acting Hidden"),
          "show " + std::to_string(hidden->GetNumber())})
    {
        SCOPED_TRACE(line);
        const WindowCommandAnswer answer = HandleWindowCommandLine(line);
        EXPECT_TRUE(answer.acted);
        EXPECT_EQ(answer.refusal, "");
    }
    EXPECT_EQ(pressed, 1);
}

// An "open-panel" line answers the next run of the open panel with its file,
// as a person choosing it there; without a file it says how it is used.
TEST(WindowCommandLineTest, OpenPanelAnswersTheNextRunWithTheFile)
{
    OpenPanel& panel = OpenPanel::Shared();
    panel.ClearAnswers();
    EXPECT_TRUE(HandleWindowCommandLine("open-panel /tmp/a folder/anna's picture.jpg").acted);
    EXPECT_EQ(HandleWindowCommandLine("open-panel").refusal, "usage: open-panel <file>");
    std::vector<std::string> chosen;
    EXPECT_EQ(panel.RunModal(OpenPanel::Options(), chosen), OpenPanel::kOK);
    EXPECT_EQ(chosen, std::vector<std::string>{"/tmp/a folder/anna's picture.jpg"});
    EXPECT_EQ(panel.RunModal(OpenPanel::Options(), chosen), OpenPanel::kNobody);
}

// A window that has no buttons or fields says so.
// A "select" line hands the table, the row (blanks and all) and whether it
// adds to the selection to the window's handler, an "open" line (a
// double-click) the table and the row; a row they refuse is answered.
TEST(WindowCommandLineTest, SelectNamesTheTableAndTheRow)
{
    const auto files = HeadlessWindow::Create("Cmd Files Window");
    std::vector<std::string> seen;
    files->SetSelectHandler(
        [&seen](const std::string& table, const std::string& row, bool add)
        {
            seen.push_back(table + "|" + row + "|" + (add ? "add" : "only"));
            return row != "missing";
        });
    files->SetOpenHandler(
        [&seen](const std::string& table, const std::string& row)
        {
            seen.push_back(table + "|" + row + "|open");
            return row != "missing";
        });
    files->Show();
    struct Case
    {
        std::string line;
        bool acted;
        std::string seen;
    };
    const std::vector<Case> cases = {
        {"select Cmd Files Window Remote a.txt", true, "Remote|a.txt|only"},
        {"select Cmd Files Window Remote + my notes.txt", true, "Remote|my notes.txt|add"},
        {"select Cmd Files Window Local 2", true, "Local|2|only"},
        {"select Cmd Files Window Local +x", true, "Local|+x|only"},
        {"select Cmd Files Window Local missing", false, "Local|missing|only"},
        {"open Cmd Files Window Remote my docs", true, "Remote|my docs|open"},
        {"open Cmd Files Window Local 1", true, "Local|1|open"},
        {"open Cmd Files Window Local + x", true, "Local|+ x|open"},
        {"open Cmd Files Window Remote missing", false, "Remote|missing|open"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.line);
        seen.clear();
        const WindowCommandAnswer answer = HandleWindowCommandLine(test.line);
        EXPECT_EQ(answer.acted, test.acted) << answer.refusal;
        // The window's shortest name that exists is tried first; a longer
        // split names no window.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), test.seen);
    }
    EXPECT_TRUE(files->GetState().takesSelection);

    // A field's name may hold blanks: "set" takes the longest field name
    // the line starts with.
    std::vector<std::string> edits;
    files->AddTextField("Remote", [&](const std::string& text) { edits.push_back("R=" + text); });
    files->AddTextField("Remote folder",
                        [&](const std::string& text) { edits.push_back("RF=" + text); });
    EXPECT_TRUE(HandleWindowCommandLine("set Cmd Files Window Remote folder /tmp/a b"));
    EXPECT_TRUE(HandleWindowCommandLine("set Cmd Files Window Remote folder"));
    EXPECT_TRUE(HandleWindowCommandLine("set Cmd Files Window Remote folders"));
    EXPECT_EQ(edits, (std::vector<std::string>{"RF=/tmp/a b", "RF=", "R=folders"}));
}

// A pop-up takes the `set` line by its name (blanks and all) and the title
// of an item: the item is chosen as a person's choice is, handler and all;
// a missing item (the refusal lists the items), or a disabled or hidden
// pop-up, changes nothing.
TEST(WindowCommandLineTest, SetChoosesAPopUpsItemByItsTitle)
{
    const auto window = HeadlessWindow::Create("Cmd Choice");
    auto popUp = std::make_shared<PopUpView>("Input device");
    popUp->SetItems({"Standard", "USB microphone", "USB microphone"});
    popUp->SetSelected(0);
    std::vector<int> chosen;
    popUp->SetChoiceHandler([&chosen](int index) { chosen.push_back(index); });
    window->GetContentView()->AddSubview(popUp);
    window->AddTextField("Input", [](const std::string&) {});
    window->Show();
    const std::string name = "window " + std::to_string(window->GetNumber()) + " \"Cmd Choice\"";

    struct Case
    {
        std::string line;
        bool acted;
        int selected;
        std::vector<int> chosen;
        bool enabled = true;
        bool hidden = false;
    };
    const std::vector<Case> cases = {
        {"set Cmd Choice Input device USB microphone", true, 1, {1}},
        {"set Cmd Choice Input device Standard", true, 0, {0}},
        {"set Cmd Choice Input device Headset", false, 0, {}},
        {"set Cmd Choice Input device", false, 0, {}},
        {"set Cmd Choice Input device USB microphone", false, 0, {}, false},
        {"set Cmd Choice Input device USB microphone", false, 0, {}, true, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.line);
        chosen.clear();
        popUp->SetEnabled(test.enabled);
        popUp->SetHidden(test.hidden);
        const WindowCommandAnswer answer = HandleWindowCommandLine(test.line);
        EXPECT_EQ(answer.acted, test.acted) << answer.refusal;
        EXPECT_EQ(popUp->GetSelected(), test.selected);
        EXPECT_EQ(chosen, test.chosen);
        if (!test.acted && test.enabled && !test.hidden)
        {
            EXPECT_EQ(answer.refusal.rfind("\"Input device\" of " + name + " has no item", 0), 0u)
                << answer.refusal;
            EXPECT_NE(answer.refusal.find("items: \"Standard\", \"USB microphone\""),
                      std::string::npos)
                << answer.refusal;
        }
        else if (!test.acted)
        {
            EXPECT_EQ(answer.refusal, "\"Input device\" of " + name + " is disabled or hidden");
        }
    }
    popUp->SetEnabled(true);
    popUp->SetHidden(false);
    EXPECT_EQ(window->GetTextFieldNames(), (std::vector<std::string>{"Input", "Input device"}));
}

// A pop-up prints "<name>: <item> ▾" and takes `choose <window> <pop-up> >
// <item>`, as a menu of the window would; a check box prints its state
// before its title and a press of the title toggles it. Both say when they
// are disabled, and a refusal names the items.
TEST(WindowCommandLineTest, ChooseReachesAPopUpAndPressTogglesACheckBox)
{
    const auto window = HeadlessWindow::Create("Cmd Options");
    auto popUp = std::make_shared<PopUpView>("Remote control");
    popUp->SetItems({"Allowed", "Confirm", "Denied"});
    popUp->SetSelected(1);
    std::vector<int> chosen;
    popUp->SetChoiceHandler([&chosen](int index) { chosen.push_back(index); });
    auto box = std::make_shared<CheckBoxView>("Start with system", "Start with system");
    std::vector<bool> toggled;
    box->SetToggleHandler([&toggled](bool on) { toggled.push_back(on); });
    window->GetContentView()->AddSubview(popUp);
    window->GetContentView()->AddSubview(box);
    window->Show();
    const std::string name = "window " + std::to_string(window->GetNumber()) + " \"Cmd Options\"";
    const std::string mark = " \xe2\x96\xbe";

    struct Case
    {
        std::string line;
        bool enabled;
        std::string refusal;  // empty: it acts
        std::string popUpLine;
        std::string boxLine;
    };
    const std::vector<Case> cases = {
        {"choose Cmd Options Remote control > Denied", true, "", "Denied" + mark,
         "[ ] Start with system"},
        {"press Cmd Options Start with system", true, "", "Denied" + mark, "[x] Start with system"},
        {"choose Cmd Options Remote control > Confirm", true, "", "Confirm" + mark,
         "[x] Start with system"},
        {"choose Cmd Options Remote control > Never", true,
         "pop-up \"Remote control\" of " + name +
             " has no item \"Never\"; items: \"Allowed\", \"Confirm\", \"Denied\"",
         "Confirm" + mark, "[x] Start with system"},
        {"choose Cmd Options Remote control > Allowed", false,
         "pop-up \"Remote control\" of " + name + " is disabled or hidden",
         "Confirm" + mark + " (disabled)", "[x] Start with system (disabled)"},
        {"press Cmd Options Start with system", false, "?", "Confirm" + mark + " (disabled)",
         "[x] Start with system (disabled)"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.line);
        popUp->SetEnabled(test.enabled);
        box->SetEnabled(test.enabled);
        const WindowCommandAnswer answer = HandleWindowCommandLine(test.line);
        EXPECT_EQ(answer.acted, test.refusal.empty()) << answer.refusal;
        if (test.refusal != "?")
        {
            EXPECT_EQ(answer.refusal, test.refusal);
        }
        EXPECT_EQ(window->GetLabel("Remote control"), test.popUpLine);
        EXPECT_TRUE(window->PrintsLine(test.boxLine));
    }
    EXPECT_EQ(chosen, (std::vector<int>{2, 1}));
    EXPECT_EQ(toggled, (std::vector<bool>{true}));

    // The printed block: the check box's line has no label.
    testing::internal::CaptureStdout();
    window->Print();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("\n  Remote control: Confirm" + mark + " (disabled)\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("\n  [x] Start with system (disabled)\n"), std::string::npos) << printed;
}

TEST(WindowCommandLineTest, AnEmptyWindowListsNone)
{
    const auto bare = HeadlessWindow::Create("Cmd Bare");
    bare->Show();
    const std::string name = "window " + std::to_string(bare->GetNumber()) + " \"Cmd Bare\"";
    EXPECT_EQ(HandleWindowCommandLine("press Cmd Bare OK").refusal,
              "no button \"OK\" in " + name + "; buttons: none");
    EXPECT_EQ(HandleWindowCommandLine("set Cmd Bare Name x").refusal,
              "no field \"Name\" in " + name + "; fields: none");
}

}  // namespace
}  // namespace klplatform
