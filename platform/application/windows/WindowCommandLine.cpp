// The lines a user types to act on the headless windows: one table of
// verbs, each answering what it did or why it did nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/KeyViewWalk.h"
#include "platform/application/windows/WindowCommandVerbs.h"
#include "platform/application/windows/WindowPrinter.h"
#include "platform/application/windows/input/ModifierKeys.h"
#include "platform/application/windows/panels/OpenPanel.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/MenuButtonView.h"
#include "platform/text/TextParts.h"

namespace klplatform
{
namespace windowverbs
{

// Parses one typed line into a verb and its arguments, runs the verb and hands back an answer that
// is either "acted" or a refusal in words. HandleWindowCommandLine looks in the fixed table first
// and then among the verbs added at run time. Window names may hold blanks, so many table entries
// pass candidate split positions to ActOnSplits, which looks up the window and calls the act with
// the rest of the line. A refusal left empty means the line was malformed, and
// HandleWindowCommandLine turns it into the verb's usage. The added verbs are shared state behind
// one mutex, which is released before an added verb runs.
WindowCommandAnswer Acted()
{
    return {true, {}};
}

// The reason must hold text: HandleWindowCommandLine takes a refusal with an empty reason for a
// malformed line and would answer with the usage instead.
WindowCommandAnswer Refused(std::string why)
{
    return {false, std::move(why)};
}

WindowCommandAnswer Malformed()
{
    // The same shape as a refusal, but with no reason. The helpers here do not know which verb is
    // running, so the usage text is filled in later by HandleWindowCommandLine.
    return {false, {}};
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string QuotedList(const std::vector<std::string>& items)
{
    std::string list;
    for (const auto& item : items)
    {
        // The separator depends on the list so far being empty. Quoted adds two quote marks even
        // to an empty item, so the list is non-empty from the first item on and no comma gets
        // lost.
        list += (list.empty() ? "" : ", ") + Quoted(item);
    }
    return list.empty() ? "none" : list;
}

std::string WindowName(const HeadlessWindow& window)
{
    return "window " + std::to_string(window.GetNumber()) + " " + Quoted(window.GetTitle());
}

// Builds the hint that ends a "no window" refusal. Hidden windows are left out, since ActOnShown
// would refuse them anyway; with nothing visible the text reads "shown windows: none".
std::string ShownWindows()
{
    std::string list;
    for (const auto& window : HeadlessWindow::All())
    {
        if (window->IsVisible())
        {
            list += (list.empty() ? "" : ", ") + std::to_string(window->GetNumber()) + " " +
                    Quoted(window->GetTitle());
        }
    }
    return "shown windows: " + (list.empty() ? std::string("none") : list);
}

Window FindWindow(const std::string& numberOrTitle)
{
    // This lookup goes first, so a title that also finds a window here reaches that window, even
    // if another window bears the title.
    if (auto window = HeadlessWindow::Find(numberOrTitle))
    {
        return window;
    }
    for (auto& window : HeadlessWindow::All())
    {
        // The whole title must match exactly, including case and blanks; ActOnSplits relies on
        // this to tell a full window name from the first words of a longer one.
        if (window->GetTitle() == numberOrTitle)
        {
            return window;
        }
    }
    // Null is the ordinary "no such window" result, and callers test for it before they use the
    // window.
    return nullptr;
}

WindowCommandAnswer ActOnShown(HeadlessWindow& window, const std::string& rest,
                               const WindowAct& act)
{
    // Checked ahead of the act, so an act run through here can assume that its window was visible
    // when it was called.
    if (!window.IsVisible())
    {
        return Refused(WindowName(window) + " is hidden");
    }
    return act(window, rest);
}

WindowCommandAnswer ActOnSplits(const std::string& arguments,
                                const std::vector<std::size_t>& splits, const WindowAct& act)
{
    // No blank to split at means that the window or the rest is absent, as in "press 2", so the
    // usage is the better answer.
    if (splits.empty())
    {
        return Malformed();
    }
    std::string firstRefusal;
    // A refusal does not end the search, because a later split may name another window. For "2
    // Save As" split from the end, the first try is window "2 Save" with "As"; if no such window
    // exists, the next is window "2" with "Save As". An act may therefore run on several windows
    // in one call, and one that refuses should leave its window unchanged.
    for (const std::size_t split : splits)
    {
        const Window window = FindWindow(arguments.substr(0, split));
        if (!window)
        {
            continue;
        }
        // The blank at the split belongs to neither side, hence the + 1. With two blanks in a row
        // the rest starts with a blank, and it may be empty when the line ends in one.
        WindowCommandAnswer answer = ActOnShown(*window, arguments.substr(split + 1), act);
        if (answer.acted)
        {
            return answer;
        }
        // Only the earliest reason is kept, so the order of the splits also decides which refusal
        // the user reads when nothing acts.
        if (firstRefusal.empty())
        {
            firstRefusal = std::move(answer.refusal);
        }
    }
    if (!firstRefusal.empty())
    {
        return Refused(firstRefusal);
    }
    return Refused("no window at the start of " + Quoted(arguments) + "; " + ShownWindows());
}

std::vector<std::size_t> BlanksFromTheEnd(const std::string& text)
{
    std::vector<std::size_t> blanks;
    // The test for at > 0 does two jobs: it leaves out a blank at the start, which would give an
    // empty window name, and it keeps at - 1 from wrapping round to the largest value, which would
    // restart the search at the end of the text.
    for (std::size_t at = text.rfind(' '); at != std::string::npos && at > 0;
         at = text.rfind(' ', at - 1))
    {
        blanks.push_back(at);
    }
    return blanks;
}

std::vector<std::size_t> BlanksFromTheStart(const std::string& text)
{
    std::vector<std::size_t> blanks;
    // Starting at 1 skips a leading blank. For an empty text the start lies past the end, and find
    // then simply reports nothing found.
    for (std::size_t at = text.find(' ', 1); at != std::string::npos; at = text.find(' ', at + 1))
    {
        blanks.push_back(at);
    }
    return blanks;
}

namespace
{

WindowCommandAnswer Press(HeadlessWindow& window, const std::string& button)
{
    // Three outcomes: no value means that the window has no button of this title and the view tree
    // is tried, false means that the button is there but disabled, and true lets the press go
    // ahead.
    const std::optional<bool> enabled = window.IsButtonEnabled(button);
    if (!enabled)
    {
        // A segment or button of the view tree, by what it shows.
        const auto content = window.GetContentView();
        if (content->PressText(button))
        {
            return Acted();
        }
        // Asked after the press has failed, so that a control that is present but unavailable is
        // explained rather than reported as missing.
        if (const std::string reason = content->UnavailableReasonOf(button); !reason.empty())
        {
            return Refused(Quoted(button) + " in " + WindowName(window) +
                           " is unavailable: " + reason);
        }
        // The refusal lists what could have been pressed, so that the user can correct the line.
        // The controls part is dropped when the view tree offers none, while the button list then
        // still says "none".
        const auto controls = content->PressableTexts();
        return Refused("no button " + Quoted(button) + " in " + WindowName(window) +
                       "; buttons: " + QuotedList(window.GetButtonTitles()) +
                       (controls.empty() ? "" : "; controls: " + QuotedList(controls)));
    }
    if (!*enabled)
    {
        // A disabled button may carry its own reason; the plain "is disabled" below is for one
        // that gives none.
        if (const std::string reason = window.GetButtonUnavailableReason(button); !reason.empty())
        {
            return Refused("button " + Quoted(button) + " in " + WindowName(window) +
                           " is unavailable: " + reason);
        }
        return Refused("button " + Quoted(button) + " in " + WindowName(window) + " is disabled");
    }
    if (!window.Press(button))
    {
        // Disabled or gone between the look and the press.
        return Refused("button " + Quoted(button) + " in " + WindowName(window) +
                       " did not take the press");
    }
    return Acted();
}

// "<field> <text>": the text may be empty or hold blanks, and so may the
// field's name ("Remote folder"): the longest name of the window's fields
// that the line starts with, else the first word.
WindowCommandAnswer Set(HeadlessWindow& window, const std::string& rest)
{
    // Starts from the first word as the field's name; the loop may then move the end further
    // right. It is npos when the line is a single word, which makes that word the field and the
    // text empty.
    std::size_t fieldEnd = rest.find(' ');
    for (const std::string& name : window.GetTextFieldNames())
    {
        // The character after the name must be a blank or the end of the line, so a field "Remote
        // folder" does not match a line that starts with "Remote folders".
        const bool starts = rest.compare(0, name.size(), name) == 0 &&
                            (rest.size() == name.size() || rest[name.size()] == ' ');
        // Names without a blank need no handling here, since the first word already covers them.
        // For "Remote folder /tmp/a" the first blank is at 6, the name "Remote folder" is 13 long,
        // and so the end moves to 13, giving the text "/tmp/a".
        if (starts && name.find(' ') != std::string::npos &&
            (fieldEnd == std::string::npos || name.size() > fieldEnd))
        {
            fieldEnd = rest.size() == name.size() ? std::string::npos : name.size();
        }
    }
    const std::string field = rest.substr(0, fieldEnd);
    const std::string text = fieldEnd == std::string::npos ? "" : rest.substr(fieldEnd + 1);
    if (!window.EditTextField(field, text))
    {
        // Reached after the edit has failed, to find a better reason: if the name belongs to a
        // pop-up, the refusal is about its items and not about a missing field.
        if (const auto popUp = FindPopUp(window.GetContentView(), field))
        {
            const std::vector<std::string> items = popUp->GetItems();
            // The pop-up does have the item, so the text was not the obstacle and the refusal
            // speaks of its state instead.
            if (std::find(items.begin(), items.end(), text) != items.end())
            {
                return Refused(Quoted(field) + " of " + WindowName(window) +
                               " is disabled or hidden");
            }
            return Refused(Quoted(field) + " of " + WindowName(window) + " has no item " +
                           Quoted(text) + "; items: " + QuotedList(items));
        }
        return Refused("no field " + Quoted(field) + " in " + WindowName(window) +
                       "; fields: " + QuotedList(window.GetTextFieldNames()));
    }
    return Acted();
}

// "<view>", "next" or "previous": a person moves the keyboard focus, as a
// click or Tab does in a desktop view.
WindowCommandAnswer Focus(HeadlessWindow& window, const std::string& rest)
{
    // These two words are taken as directions before any view is looked up, so a view named
    // exactly "next" or "previous" cannot be reached by its name here.
    const bool walks = rest == "next" || rest == "previous";
    const auto view =
        walks ? NextKeyViewOf(window, rest == "next") : FindKeyViewNamed(window, rest);
    // Both failures give the same answer: no view was found, or the window declined to give it the
    // focus. The null test must stay first, because the second half reads the view's ID.
    if (!view || !window.FocusView(view->GetID()))
    {
        return Refused(WindowName(window) + " has no view " + Quoted(rest) +
                       " that takes the focus; views: " + QuotedList(KeyViewNames(window)));
    }
    return Acted();
}

WindowCommandAnswer Type(HeadlessWindow& window, const std::string& text)
{
    if (!window.TypeText(text))
    {
        return Refused(WindowName(window) + " took no typed text");
    }
    return Acted();
}

// "<table> <row>" or "<table> + <row>": the row (a number or a name) may
// hold blanks.
WindowCommandAnswer Select(HeadlessWindow& window, const std::string& rest)
{
    const std::size_t tableEnd = rest.find(' ');
    const std::string table = rest.substr(0, tableEnd);
    std::string row = tableEnd == std::string::npos ? "" : rest.substr(tableEnd + 1);
    // The plus sign counts as "add" only with a blank after it. "files + 3" gives the table
    // "files" and the row "3" with add set, while "files +" asks for a row called "+" and "files
    // +3" for a row called "+3".
    const bool add = row.compare(0, 2, "+ ") == 0;
    if (add)
    {
        row.erase(0, 2);
    }
    // An empty table comes from a second blank after the window's name. An empty row comes from a
    // line that ends at the table, or from "+ " with nothing behind it, which is why the test
    // follows the erase.
    if (table.empty() || row.empty())
    {
        return Refused("no row after the table " + Quoted(table) + " for " + WindowName(window) +
                       "; usage: select <window> <table> [+] <row>");
    }
    if (!window.Select(table, row, add))
    {
        return Refused(WindowName(window) + " has no row " + Quoted(row) + " in table " +
                       Quoted(table));
    }
    return Acted();
}

// "<table> <row>": the row (a number or a name) may hold blanks.
WindowCommandAnswer Open(HeadlessWindow& window, const std::string& rest)
{
    const std::size_t tableEnd = rest.find(' ');
    const std::string table = rest.substr(0, tableEnd);
    const std::string row = tableEnd == std::string::npos ? "" : rest.substr(tableEnd + 1);
    // Refuses in words rather than with Malformed, so that the answer can name the window and the
    // table it did understand.
    if (table.empty() || row.empty())
    {
        return Refused("no row after the table " + Quoted(table) + " for " + WindowName(window) +
                       "; usage: open <window> <table> <row>");
    }
    if (!window.Open(table, row))
    {
        return Refused(WindowName(window) + " opens no row " + Quoted(row) + " in table " +
                       Quoted(table));
    }
    return Acted();
}

// "GET|POST <path> [body]" after the window's name.
WindowCommandAnswer PageRequest(HeadlessWindow& window, const std::string& request)
{
    const std::size_t methodEnd = request.find(' ');
    const std::string method = request.substr(0, methodEnd);
    if (method != "GET" && method != "POST")
    {
        return Refused("no method " + Quoted(method) + "; methods: GET, POST");
    }
    // With no blank after the method the path starts at the very end of the request, where substr
    // still gives an empty string; a position beyond the end would throw.
    const std::size_t pathStart = methodEnd == std::string::npos ? request.size() : methodEnd + 1;
    const std::size_t pathEnd = request.find(' ', pathStart);
    // For "POST /save a=1 b" the method ends at 4, the path starts at 5 and ends at 10, so the
    // path is "/save" and the body is "a=1 b". Blanks after the path's end stay in the body.
    const std::string path = request.substr(
        pathStart, pathEnd == std::string::npos ? std::string::npos : pathEnd - pathStart);
    // A second blank right after the method leaves no path either.
    if (path.empty())
    {
        return Refused("no path after " + method);
    }
    const std::string body = pathEnd == std::string::npos ? "" : request.substr(pathEnd + 1);
    if (!window.SendPageRequest(method, path, body))
    {
        return Refused(WindowName(window) + " shows no page");
    }
    return Acted();
}

WindowCommandAnswer Snapshot(HeadlessWindow& window, const std::string& file)
{
    std::string why;
    if (!window.WriteSnapshot(file, why))
    {
        return Refused(WindowName(window) + " wrote no picture to " + Quoted(file) +
                       (why.empty() ? "" : ": " + why));
    }
    // A written picture is said, as a refused one is.
    PrintPasteboardLines("snapshot", {WindowName(window) + " wrote " + Quoted(file)});
    return Acted();
}

// "<menu> > <entry>[ > <entry>]" of the window.
WindowCommandAnswer Choose(HeadlessWindow& window, const std::string& rest)
{
    const std::vector<std::string> path = SplitText(rest, " > ");
    std::string why;
    // "<menu button> > <entry>[ > <entry>]": a menu button of the window's
    // views by its name, opened anew as a click opens it.
    if (path.size() >= 2)
    {
        // A menu button goes before the window's own menu of the same name. Once one is found its
        // answer is final: a refusal from it does not fall through to the menus or pop-ups below.
        if (const auto button = FindMenuButton(window.GetContentView(), path[0]))
        {
            std::string refusal;
            // The button's name is cut off and the rest of the path is passed on; the size test
            // above guarantees that at least one entry remains.
            if (button->Choose({path.begin() + 1, path.end()}, refusal))
            {
                return Acted();
            }
            return Refused(refusal + " in " + WindowName(window));
        }
    }
    // Fills in the reason that the last line of this function reports, unless a pop-up of that
    // name gives a more exact one.
    if (window.ChooseMenuEntry(path, why))
    {
        return Acted();
    }
    // "<pop-up> > <item>": a pop-up of the window's views by its name.
    if (path.size() == 2)
    {
        if (const auto popUp = FindPopUp(window.GetContentView(), path[0]))
        {
            const std::vector<std::string> items = popUp->GetItems();
            if (std::find(items.begin(), items.end(), path[1]) == items.end())
            {
                return Refused("pop-up " + Quoted(path[0]) + " of " + WindowName(window) +
                               " has no item " + Quoted(path[1]) + "; items: " + QuotedList(items));
            }
            // The item exists by now, so a failure here comes from the pop-up's state. The shown
            // test comes first and keeps a hidden pop-up from being changed.
            if (!popUp->IsShownInTree() || !popUp->ChooseTitled(path[1]))
            {
                const std::string reason = popUp->GetUnavailableReason();
                return Refused(
                    "pop-up " + Quoted(path[0]) + " of " + WindowName(window) +
                    (reason.empty() ? " is disabled or hidden" : " is unavailable: " + reason));
            }
            return Acted();
        }
    }
    return Refused(why + " in " + WindowName(window));
}

WindowCommandAnswer Close(HeadlessWindow& window, const std::string&)
{
    // Asks the window to close and reports success without looking at whether it did, so "acted"
    // means that the request was made.
    window.PerformClose();
    return Acted();
}

struct Verb
{
    // Points to a string literal of the table, so it stays valid for as long as the program runs.
    // An added verb owns its texts as strings instead.
    const char* name;
    // The arguments, for the answer to a line without them.
    const char* usage;
    // Receives the line after the verb and one blank. HandleWindowCommandLine answers a table verb
    // without arguments itself, so this is not called with an empty string from there.
    std::function<WindowCommandAnswer(const std::string& arguments)> run;
};

// A verb whose window is the whole of its arguments.
WindowCommandAnswer OnWholeWindow(const std::string& arguments, const WindowAct& act)
{
    const Window window = FindWindow(arguments);
    if (!window)
    {
        return Refused("no window " + Quoted(arguments) + "; " + ShownWindows());
    }
    // The act is called directly, without ActOnShown, so it can get a hidden window: "show" prints
    // one, while "close" adds the visibility test itself.
    return act(*window, "");
}

const std::vector<Verb>& Verbs()
{
    // Built once, on the first call, and constant afterwards, so it is read without a lock. The
    // order of the rows does not affect the lists shown to users, which are sorted.
    static const std::vector<Verb> verbs = {
        // The window's name ends at the blank before the menu's title; the
        // shortest name that exists comes first.
        {"choose",
         "<window> <menu> > <entry>[ > <entry>] | <window> <menu button> > <entry>[ > <entry>] "
         "| <window> <pop-up> > <item>",
         [](const std::string& arguments)
         {
             // Blanks from the first " > " onwards belong to the menu path and cannot end the
             // window's name. In "Main Window File > Open" the mark is at 16 and the blanks before
             // it are at 4 and 11; if no window is called "Main", the split at 11 gives "Main
             // Window" and "File > Open".
             const std::size_t first = arguments.find(" > ");
             if (first == std::string::npos)
             {
                 return Malformed();
             }
             std::vector<std::size_t> splits;
             for (const std::size_t blank : BlanksFromTheStart(arguments))
             {
                 if (blank < first)
                 {
                     splits.push_back(blank);
                 }
             }
             // If the mark directly follows the first word, as in "1 > Open", no split is left and
             // ActOnSplits answers with the usage, because no menu was named.
             return ActOnSplits(arguments, splits, Choose);
         }},
        {"click", "<window> <x> <y>",
         [](const std::string& arguments)
         {
             return ActOnPoint(arguments,
                               [](HeadlessWindow& window, double x, double y) {
                                   return window.Click(x, y)
                                              ? Acted()
                                              : Refused(WindowName(window) + " takes no clicks");
                               });
         }},
        {"close", "<window>",
         [](const std::string& arguments)
         {
             return OnWholeWindow(arguments, [](HeadlessWindow& window, const std::string& rest)
                                  { return ActOnShown(window, rest, Close); });
         }},
        {"drop", "<panel> <widget> <y>", DropDocked},
        // Not a window's: another application's window appears or goes.
        {"foreign-window",
         "add <pid> <x> <y> <width> <height> <owner name> | remove <pid> (window-server "
         "coordinates, origin top left)",
         ForeignWindow},
        {"focus", "<window> <view>|next|previous",
         [](const std::string& arguments)
         {
             // View names hold blanks ("Button Connect"): every split of
             // the window's name is tried.
             return ActOnSplits(arguments, BlanksFromTheStart(arguments), Focus);
         }},
        // Not a window's: the keys stay held for every window until the
        // next "hold" line.
        {"hold", "<keys: shift, control, option, command> | none",
         [](const std::string& arguments)
         {
             // No value means that the words were not understood, which is different from a valid
             // value with no flag set; the test below must therefore ask whether there is a value,
             // not whether it is zero.
             const std::optional<std::uint32_t> flags = ParseModifierKeyNames(arguments);
             if (!flags)
             {
                 return Refused("no keys " + Quoted(arguments) +
                                "; keys: shift, control, option, command, or none alone");
             }
             // Replaces the held keys as a whole instead of adding to them. Key reads them back
             // when a later "key" line is handled.
             SetHeldModifierFlags(*flags);
             return Acted();
         }},
        {"key", "<window> <down|up> <key>", Key},
        {"mouse", "<window> <move|down|up|down-right|up-right|down-middle|up-middle> <x> <y>",
         Mouse},
        {"move", "<window> <x> <y>",
         [](const std::string& arguments)
         {
             return ActOnPoint(arguments,
                               [](HeadlessWindow& window, double x, double y)
                               {
                                   // Goes straight to the content view, unlike "mouse ... move",
                                   // which is sent through the window's pointer input.
                                   window.GetContentView()->MovePointer({x, y});
                                   return Acted();
                               });
         }},
        // The window's name ends at the blank before the method; the
        // shortest name that exists comes first.
        {"page", "<window> GET|POST <path> [body]",
         [](const std::string& arguments)
         { return ActOnSplits(arguments, BlanksFromTheStart(arguments), PageRequest); }},
        {"open", "<window> <table> <row>",
         [](const std::string& arguments)
         {
             // The table is the word after the window's name, so the
             // shortest name that exists comes first.
             return ActOnSplits(arguments, BlanksFromTheStart(arguments), Open);
         }},
        // Not a window's: the next run of the open panel answers with the
        // file (blanks and all), as a person choosing it there would.
        {"open-panel", "<file>",
         [](const std::string& arguments)
         {
             OpenPanel::Shared().QueueAnswer({arguments});
             return Acted();
         }},
        {"press", "<window> <button>",
         [](const std::string& arguments)
         { return ActOnSplits(arguments, BlanksFromTheEnd(arguments), Press); }},
        {"select", "<window> <table> [+] <row>",
         [](const std::string& arguments)
         {
             // The table is the word after the window's name, so the
             // shortest name that exists comes first.
             return ActOnSplits(arguments, BlanksFromTheStart(arguments), Select);
         }},
        {"set", "<window> <field> <text>",
         [](const std::string& arguments)
         {
             // The field is the word after the window's name, so the
             // shortest name that exists comes first.
             return ActOnSplits(arguments, BlanksFromTheStart(arguments), Set);
         }},
        {"show", "<window>",
         [](const std::string& arguments)
         {
             return OnWholeWindow(arguments,
                                  [](HeadlessWindow& window, const std::string&)
                                  {
                                      window.Print();
                                      return Acted();
                                  });
         }},
        {"snapshot", "<window> <file>",
         [](const std::string& arguments)
         { return ActOnSplits(arguments, BlanksFromTheEnd(arguments), Snapshot); }},
        // Not a window's: an entry of the status item's menu.
        {"status-item", "<menu entry>", ChooseStatusItemEntry},
        // The longest window name that exists takes the rest of the line,
        // blanks and all (a title such as "1 000 001" must not be taken for
        // window number 1).
        {"type", "<window> <text>",
         [](const std::string& arguments)
         { return ActOnSplits(arguments, BlanksFromTheEnd(arguments), Type); }},
        {"wheel", "<window> <vertical|horizontal> <lines> <x> <y>", Wheel},
    };
    return verbs;
}

// The verbs of the layers above; their arguments may be empty.
struct AddedVerb
{
    std::string name;
    std::string usage;
    std::function<WindowCommandAnswer(const std::string& arguments)> run;
};

// Guards AddedVerbs. It is not recursive, so code that holds it must not call FindAddedVerb,
// VerbList or RegisterWindowCommandVerb.
std::mutex& AddedVerbsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Created on first use, so a verb can be registered from another file's static initialisation
// without depending on the order in which files are initialised.
std::vector<AddedVerb>& AddedVerbs()
{
    static std::vector<AddedVerb> verbs;
    return verbs;
}

std::optional<AddedVerb> FindAddedVerb(const std::string& name)
{
    std::lock_guard<std::mutex> lock(AddedVerbsMutex());
    for (const auto& verb : AddedVerbs())
    {
        if (verb.name == name)
        {
            // Returns a copy, so the caller can run the verb after the lock is gone. The verb may
            // then register verbs itself, and a replacement made meanwhile does not pull the
            // function away from under it.
            return verb;
        }
    }
    return std::nullopt;
}

std::string VerbList()
{
    std::vector<std::string> names;
    for (const Verb& verb : Verbs())
    {
        names.emplace_back(verb.name);
    }
    {
        // The extra block ends the lock once the names are copied; sorting and joining work on
        // local data.
        std::lock_guard<std::mutex> lock(AddedVerbsMutex());
        for (const auto& verb : AddedVerbs())
        {
            names.push_back(verb.name);
        }
    }
    std::sort(names.begin(), names.end());
    std::string list;
    for (const auto& name : names)
    {
        list += (list.empty() ? "" : ", ") + name;
    }
    return "verbs: " + list;
}

}  // namespace
}  // namespace windowverbs

// Takes the first word as the verb and passes on what follows the first blank. The table is
// searched before the added verbs, so an added verb with the name of a table verb is never run
// from here.
WindowCommandAnswer HandleWindowCommandLine(const std::string& line)
{
    const std::size_t verbEnd = line.find(' ');
    const std::string name = line.substr(0, verbEnd);
    for (const windowverbs::Verb& verb : windowverbs::Verbs())
    {
        if (name != verb.name)
        {
            continue;
        }
        const std::string arguments = verbEnd == std::string::npos ? "" : line.substr(verbEnd + 1);
        // For the table's verbs, "press" and "press " both end here with empty arguments and get
        // the usage without the verb being called.
        WindowCommandAnswer answer =
            arguments.empty() ? windowverbs::Malformed() : verb.run(arguments);
        // The one place where an empty refusal becomes text, for verbs of the table; the branch
        // for added verbs does the same with its own usage.
        if (!answer.acted && answer.refusal.empty())
        {
            answer.refusal = std::string("usage: ") + verb.name + " " + verb.usage;
        }
        return answer;
    }
    if (const auto added = windowverbs::FindAddedVerb(name))
    {
        const std::string arguments = verbEnd == std::string::npos ? "" : line.substr(verbEnd + 1);
        // Runs even with empty arguments, since an added verb may need none; such a verb can
        // return an empty refusal itself to have its usage shown.
        WindowCommandAnswer answer = added->run(arguments);
        if (!answer.acted && answer.refusal.empty())
        {
            answer.refusal = "usage: " + added->name + " " + added->usage;
        }
        return answer;
    }
    // An empty line has an empty verb name; this keeps it from being reported as an unknown verb
    // with nothing between the quotes.
    if (line.empty())
    {
        return windowverbs::Refused("empty line; " + windowverbs::VerbList());
    }
    return windowverbs::Refused("unknown verb " + windowverbs::Quoted(name) + "; " +
                                windowverbs::VerbList());
}

// Adds a verb or replaces the one already added under that name, so a name occurs at most once in
// the list and the latest registration counts.
void RegisterWindowCommandVerb(const std::string& name, const std::string& usage,
                               std::function<WindowCommandAnswer(const std::string&)> run)
{
    std::lock_guard<std::mutex> lock(windowverbs::AddedVerbsMutex());
    for (auto& verb : windowverbs::AddedVerbs())
    {
        if (verb.name == name)
        {
            // Usage and function change together under the lock, so FindAddedVerb cannot copy a
            // mixture of the old and the new.
            verb.usage = usage;
            verb.run = std::move(run);
            return;
        }
    }
    windowverbs::AddedVerbs().push_back({name, usage, std::move(run)});
}

std::vector<std::string> WindowCommandVerbUsages()
{
    std::vector<std::string> lines;
    for (const windowverbs::Verb& verb : windowverbs::Verbs())
    {
        lines.push_back(std::string(verb.name) + " " + verb.usage);
    }
    {
        std::lock_guard<std::mutex> lock(windowverbs::AddedVerbsMutex());
        for (const auto& verb : windowverbs::AddedVerbs())
        {
            lines.push_back(verb.name + " " + verb.usage);
        }
    }
    // Sorting after both sources are merged puts added verbs among the table's own, whatever the
    // order of registration.
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace klplatform
