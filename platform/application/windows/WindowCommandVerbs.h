// What the files of the window verbs share: the answers, how a line names a
// window, and the verbs a file beside the table defines for it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform::windowverbs
{

using Window = std::shared_ptr<HeadlessWindow>;
// What a verb does with the window it names and the rest of the line.
using WindowAct = std::function<WindowCommandAnswer(HeadlessWindow&, const std::string& rest)>;

WindowCommandAnswer Acted();
WindowCommandAnswer Refused(std::string why);
// The line lacks what its verb needs; the verb's usage is the answer.
WindowCommandAnswer Malformed();
std::string Quoted(const std::string& text);
// `"a", "b"`, or "none".
std::string QuotedList(const std::vector<std::string>& items);
std::string WindowName(const HeadlessWindow& window);
std::string ShownWindows();
// The window of that number, else the first shown one of that title, else
// a hidden one of that title (so that the answer can say it is hidden).
Window FindWindow(const std::string& numberOrTitle);
WindowCommandAnswer ActOnShown(HeadlessWindow& window, const std::string& rest,
                               const WindowAct& act);
// Tries each split of `arguments` into a window and what follows (the
// window's name may hold blanks), in the order `splits` gives, until one
// acts; otherwise answers the refusal of the first window found, or that
// there is none.
WindowCommandAnswer ActOnSplits(const std::string& arguments,
                                const std::vector<std::size_t>& splits, const WindowAct& act);
// The blanks of `text` (never one at its start), the last one first.
std::vector<std::size_t> BlanksFromTheEnd(const std::string& text);
// The blanks of `text` (never one at its start), the first one first.
std::vector<std::size_t> BlanksFromTheStart(const std::string& text);

// The verbs of a person's hand and of what lies beside the windows
// (WindowInputVerbs.cpp).

// "<panel> <widget> <y>": the docked window `widget` (its number or title)
// dropped `y` points below the top edge of the panel's window.
WindowCommandAnswer DropDocked(const std::string& arguments);
// "<window> <x> <y>": the point is the last two words, so the window's name
// may hold blanks.
WindowCommandAnswer ActOnPoint(
    const std::string& arguments,
    const std::function<WindowCommandAnswer(HeadlessWindow&, double, double)>& act);
// "<window> <action> <x> <y>": move, down, up, down-right, up-right,
// down-middle, up-middle (down and up alone are the left button).
WindowCommandAnswer Mouse(const std::string& arguments);
// "<window> <vertical|horizontal> <lines> <x> <y>".
WindowCommandAnswer Wheel(const std::string& arguments);
// "<window> <down|up> <key>", with the modifier keys that "hold" holds.
WindowCommandAnswer Key(const std::string& arguments);
// "add <pid> <x> <y> <width> <height> <owner name>" (bounds in the window
// server's coordinates, the name may hold blanks) or "remove <pid>".
WindowCommandAnswer ForeignWindow(const std::string& arguments);
// "<entry>": the entry of that title in the menu of the first status item
// that has it (the whole line, blanks and all).
WindowCommandAnswer ChooseStatusItemEntry(const std::string& entry);

}  // namespace klplatform::windowverbs
