#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace klplatform
{

// The headless window layer: a shown window's visible state (its title and
// labelled values) is printed on the terminal, so that running the program
// shows what a user would see. Any thread; lines of one window stay together.
// Control characters in a title or value print escaped (below), so that
// every window keeps one line per value and a NUL cuts nothing.
void PrintWindowState(const std::string& title,
                      const std::vector<std::pair<std::string, std::string>>& labels);
// A shown window went away (hidden or destroyed): "[window closed] TITLE".
void PrintWindowClosed(const std::string& title);
// A status item was made or changed: "[status item] N" and its lines.
void PrintStatusItem(std::int64_t number,
                     const std::vector<std::pair<std::string, std::string>>& lines);
// A status item went away: "[status item removed] N".
void PrintStatusItemRemoved(std::int64_t number);
// The modifier keys held changed: "[modifier keys] shift control".
void PrintModifierKeys(const std::string& names);
// A display's desktop picture changed: "[desktop] ID URL".
void PrintDesktopPicture(std::uint32_t displayID, const std::string& url);
// What the user asked of the pasteboard: "[<heading>] <line>" for each line,
// "[<heading>]" alone when there is none ("[clipboard] text/html 12 bytes",
// "[paste] Hello").
void PrintPasteboardLines(const std::string& heading, const std::vector<std::string>& lines);
// A notice reached the user notification centre:
// "[notification N] <title>: <text>".
void PrintUserNotification(std::uint64_t serial, const std::string& title, const std::string& text);
// Why a line the user typed did nothing: one line on standard error.
void PrintInputRefusal(const std::string& why);

// Told once per stream when a write to standard output or standard error
// failed (its reader went away): one line saying which stream and why.
// Printing to that stream stops for the rest of the process; the program
// runs on. Called on the printing thread with no lock of the printer held.
using PrintFailureReporter = std::function<void(const std::string& line)>;
// Replaces the reporter (none at start: a failure is then only silent).
// Any thread.
void SetPrintFailureReporter(PrintFailureReporter reporter);

}  // namespace klplatform
