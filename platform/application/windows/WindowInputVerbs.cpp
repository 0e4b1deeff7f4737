// The verbs that act as a person's hand does: at a point of a window, with
// a key or the wheel, by dropping a docked window, and on what lies beside
// the headless windows (the desktop's other windows, a status item's menu).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/OnScreenWindows.h"
#include "platform/application/windows/WindowCommandVerbs.h"
#include "platform/application/windows/input/ModifierKeys.h"
#include "platform/application/windows/input/WindowInput.h"
#include "platform/application/windows/menus/StatusItem.h"

namespace klplatform::windowverbs
{

namespace
{

// A number that is the whole of `text`.
bool ParseNumber(const std::string& text, double& value)
{
    // Turns lines that describe pointer, wheel, key and drop actions into input for a headless
    // window. The mouse, wheel and key verbs and ActOnPoint cut a fixed number of words off the
    // end, check them, and pass the single remaining split to ActOnSplits, because the window's
    // name in front may hold blanks. Bad shape or bad numbers mostly give Malformed and so the
    // usage, while a well-formed but unknown word or an unwilling window gives a refusal in words.
    // Foreign windows and status items are handled without looking up a headless window.
    try
    {
        std::size_t used = 0;
        // Reads the longest number at the start and reports its length, so "12px" gives 12 with 2
        // characters used and fails the comparison below. The value is overwritten even then, so
        // callers must not use it after false. Words such as "inf" and "nan" are numbers to stod,
        // which is why DropDocked and ForeignWindow also test for finite values.
        value = std::stod(text, &used);
        return used == text.size();
    }
    catch (const std::exception&)
    {
        // stod throws for text without a number, the empty string included, and for one too large
        // for a double, such as "1e999"; both count as "not a number" here.
        return false;
    }
}

// "<window> <x> <y>": the window's name may hold blanks; the two numbers end
// the line. `split` is the blank after the window's name.
bool ParseTrailingPoint(const std::string& arguments, double& x, double& y, std::size_t& split)
{
    // The last blank comes first in this list: blanks[0] stands before y and blanks[1] before x.
    // In "Main Window 10 20" they are 14 and 11, so x is "10", y is "20" and the window's name
    // ends at 11.
    const auto blanks = BlanksFromTheEnd(arguments);
    if (blanks.size() < 2 ||
        !ParseNumber(arguments.substr(blanks[1] + 1, blanks[0] - blanks[1] - 1), x) ||
        !ParseNumber(arguments.substr(blanks[0] + 1), y))
    {
        return false;
    }
    split = blanks[1];
    return true;
}

}  // namespace

WindowCommandAnswer DropDocked(const std::string& arguments)
{
    const std::size_t blank = arguments.rfind(' ');
    if (blank == std::string::npos || blank == 0)
    {
        return Malformed();
    }
    // The y is cut off the end first, which leaves the panel and the widget, either of which may
    // hold blanks. "Panel Clock 40" leaves "Panel Clock", and ActOnSplits then looks for the
    // panel's end in that.
    const std::string yText = arguments.substr(blank + 1);
    double y = 0;
    // The finite test is needed beside y < 0, because a comparison with "nan" is false and would
    // let it through.
    if (!ParseNumber(yText, y) || !std::isfinite(y) || y < 0)
    {
        return Refused("no y " + Quoted(yText) +
                       ": the points below the panel's top edge, a number 0 or more");
    }
    const std::string names = arguments.substr(0, blank);
    return ActOnSplits(
        names, BlanksFromTheStart(names),
        [y](HeadlessWindow& panel, const std::string& widget)
        {
            Window dropped;
            std::vector<std::string> docked;
            for (auto& window : HeadlessWindow::All())
            {
                if (window->GetDockPanel() != panel.GetNumber())
                {
                    continue;
                }
                // Collected for the refusal below, so the user sees which titles this panel would
                // have accepted.
                docked.push_back(window->GetTitle());
                // A match by number replaces an earlier match by title, and a title match does not
                // replace anything already found. A widget called "7" therefore loses to window
                // number 7 in the same panel, whichever comes first.
                if (std::to_string(window->GetNumber()) == widget ||
                    (!dropped && window->GetTitle() == widget))
                {
                    dropped = window;
                }
            }
            if (!dropped)
            {
                // Separates a window that exists but is not docked in this panel from a name that
                // fits no window at all.
                if (const Window other = FindWindow(widget))
                {
                    return Refused(WindowName(*other) + " is not docked in " + WindowName(panel));
                }
                return Refused("no window " + Quoted(widget) + " docked in " + WindowName(panel) +
                               "; docked: " + QuotedList(docked));
            }
            // ActOnSplits has checked that the panel is visible, but not the widget, so that is
            // done here.
            if (!dropped->IsVisible())
            {
                return Refused(WindowName(*dropped) + " is hidden");
            }
            return panel.Drop(dropped->GetNumber(), y)
                       ? Acted()
                       : Refused(WindowName(panel) + " took no drop of " + WindowName(*dropped));
        });
}

WindowCommandAnswer ActOnPoint(
    const std::string& arguments,
    const std::function<WindowCommandAnswer(HeadlessWindow&, double, double)>& act)
{
    double x = 0;
    double y = 0;
    std::size_t split = 0;
    if (!ParseTrailingPoint(arguments, x, y, split))
    {
        return Malformed();
    }
    // The act is captured by reference, which holds because ActOnSplits calls it before this
    // function returns; the lambda must not be stored for later.
    return ActOnSplits(arguments, {split},
                       [x, y, &act](HeadlessWindow& window, const std::string&)
                       { return act(window, x, y); });
}

namespace
{

// The words of `text` after its last `count` blanks, and the blank before
// them (the end of the window's name); false when there are fewer blanks.
bool SplitTrailingWords(const std::string& text, std::size_t count, std::vector<std::string>& words,
                        std::size_t& split)
{
    // The count must be at least 1, since blanks[count - 1] is read at the end. A blank at the
    // very start is not in the list, so success also means that a non-empty window name is left.
    const auto blanks = BlanksFromTheEnd(text);
    if (blanks.size() < count)
    {
        return false;
    }
    words.clear();
    std::size_t end = text.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        // Works from the last word back and inserts at the front, so the words end up in reading
        // order. For "1 down a" with a count of 2, the blanks are at 6 and 1: first "a", then
        // "down" before it, and the split is 1.
        words.insert(words.begin(), text.substr(blanks[i] + 1, end - blanks[i] - 1));
        end = blanks[i];
    }
    split = blanks[count - 1];
    return true;
}

WindowCommandAnswer SendPointer(HeadlessWindow& window, const PointerInput& input)
{
    return window.SendPointerInput(input) ? Acted()
                                          : Refused(WindowName(window) + " takes no mouse input");
}

}  // namespace

WindowCommandAnswer Mouse(const std::string& arguments)
{
    std::vector<std::string> words;
    std::size_t split = 0;
    double x = 0;
    double y = 0;
    // The split must succeed before the words are read, as the vector may otherwise be empty. The
    // numbers are checked ahead of the action, so a bad point gives the usage even if the action
    // is unknown too.
    if (!SplitTrailingWords(arguments, 3, words, split) || !ParseNumber(words[1], x) ||
        !ParseNumber(words[2], y))
    {
        return Malformed();
    }
    struct Action
    {
        const char* name;
        PointerInput::Kind kind;
        int button;
    };
    static constexpr Action kActions[] = {
        {"move", PointerInput::Kind::Move, 0},
        {"down", PointerInput::Kind::Down, PointerInput::kLeftButton},
        {"up", PointerInput::Kind::Up, PointerInput::kLeftButton},
        {"down-right", PointerInput::Kind::Down, PointerInput::kRightButton},
        {"up-right", PointerInput::Kind::Up, PointerInput::kRightButton},
        {"down-middle", PointerInput::Kind::Down, PointerInput::kMiddleButton},
        {"up-middle", PointerInput::Kind::Up, PointerInput::kMiddleButton},
    };
    for (const Action& action : kActions)
    {
        if (words[0] == action.name)
        {
            PointerInput input;
            input.kind = action.kind;
            input.button = action.button;
            input.x = x;
            input.y = y;
            return ActOnSplits(arguments, {split},
                               [input](HeadlessWindow& window, const std::string&)
                               { return SendPointer(window, input); });
        }
    }
    return Refused("no mouse action " + Quoted(words[0]) +
                   "; actions: move, down, up, down-right, up-right, down-middle, up-middle");
}

WindowCommandAnswer Wheel(const std::string& arguments)
{
    std::vector<std::string> words;
    std::size_t split = 0;
    double lines = 0;
    PointerInput input;
    input.kind = PointerInput::Kind::Wheel;
    // The line count must be whole and from -32768 to 32767: "3" passes, while "2.5" differs from
    // its integer part 2 and gets the usage. The sign is kept and passed on in wheelDelta.
    if (!SplitTrailingWords(arguments, 4, words, split) || !ParseNumber(words[1], lines) ||
        !ParseNumber(words[2], input.x) || !ParseNumber(words[3], input.y) ||
        (words[0] != "vertical" && words[0] != "horizontal") || lines != static_cast<int>(lines) ||
        lines < -32768 || lines > 32767)
    {
        return Malformed();
    }
    input.wheelDelta = static_cast<int>(lines);
    input.horizontal = words[0] == "horizontal";
    return ActOnSplits(arguments, {split},
                       [input](HeadlessWindow& window, const std::string&)
                       { return SendPointer(window, input); });
}

WindowCommandAnswer Key(const std::string& arguments)
{
    std::vector<std::string> words;
    std::size_t split = 0;
    if (!SplitTrailingWords(arguments, 2, words, split) || (words[0] != "down" && words[0] != "up"))
    {
        return Malformed();
    }
    std::optional<KeyInput> input = KeyInputForName(words[1]);
    if (!input)
    {
        return Refused("no key " + Quoted(words[1]) +
                       "; keys: one character, return, tab, space, backspace, delete, escape, "
                       "left, right, up, down, home, end, pageup, pagedown, f1 to f12, shift, "
                       "control, option, command");
    }
    input->down = words[0] == "down";
    // The held keys are read once, when the line is handled, so a later "hold" does not alter this
    // input.
    input->modifierFlags = HeldModifierFlags();
    return ActOnSplits(arguments, {split},
                       [input = *input](HeadlessWindow& window, const std::string&)
                       {
                           return window.SendKeyInput(input)
                                      ? Acted()
                                      : Refused(WindowName(window) + " takes no key input");
                       });
}

namespace
{

// The words of `text` between single blanks.
std::vector<std::string> Words(const std::string& text, std::size_t count)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    // Stops one word short of the count, so the last word keeps its blanks. With a count of 7,
    // "add 42 0 0 800 600 Some App" ends in "Some App". A shorter text gives fewer words, and two
    // blanks in a row give an empty word.
    while (words.size() + 1 < count)
    {
        const std::size_t blank = text.find(' ', start);
        if (blank == std::string::npos)
        {
            break;
        }
        words.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    words.push_back(text.substr(start));
    return words;
}

// A process number: digits only, above 0, within 32 bits.
bool ParsePID(const std::string& text, std::int32_t& pid)
{
    double value = 0;
    // The digits test comes first because ParseNumber alone would also take signs, fractions and
    // exponents. A double holds every 32-bit integer exactly, so the range test and the cast below
    // lose nothing.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        !ParseNumber(text, value) || value < 1 || value > 2147483647.0)
    {
        return false;
    }
    pid = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

WindowCommandAnswer ForeignWindow(const std::string& arguments)
{
    const std::vector<std::string> words = Words(arguments, 7);
    std::int32_t pid = 0;
    // The word count is tested before any word is read, and it must match exactly: "remove 42 7"
    // has three words and ends in the usage.
    if (words.size() == 2 && words[0] == "remove" && ParsePID(words[1], pid))
    {
        return RemoveForeignWindows(pid)
                   ? Acted()
                   : Refused("no window of process " + words[1] + " on the screen");
    }
    WindowFrame bounds;
    // The bounds are filled in while the conditions are checked, so they are complete only when
    // the whole test holds. A width or height of 0 is accepted, a negative one is not, and x and y
    // may be negative.
    if (words.size() == 7 && words[0] == "add" && ParsePID(words[1], pid) &&
        ParseNumber(words[2], bounds.x) && ParseNumber(words[3], bounds.y) &&
        ParseNumber(words[4], bounds.width) && ParseNumber(words[5], bounds.height) &&
        std::isfinite(bounds.x) && std::isfinite(bounds.y) && std::isfinite(bounds.width) &&
        std::isfinite(bounds.height) && bounds.width >= 0 && bounds.height >= 0 &&
        !words[6].empty())
    {
        AddForeignWindow(pid, words[6], bounds);
        return Acted();
    }
    return Malformed();
}

WindowCommandAnswer ChooseStatusItemEntry(const std::string& entry)
{
    std::string firstRefusal;
    // Items are tried in order and the first that takes the entry ends the search, so an entry
    // title shared by two items reaches the earlier one.
    for (const auto& item : StatusItem::All())
    {
        std::string why;
        if (item->ChooseEntry(entry, why))
        {
            return Acted();
        }
        if (firstRefusal.empty())
        {
            firstRefusal = why;
        }
    }
    // Without any status item the loop does not run and no reason is collected, so a fixed text
    // stands in; an empty refusal would be shown as the usage.
    return Refused(firstRefusal.empty() ? std::string("no status item") : firstRefusal);
}

}  // namespace klplatform::windowverbs
