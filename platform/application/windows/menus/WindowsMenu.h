#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/menus/WindowMenu.h"

namespace klplatform
{

class HeadlessWindow;

// The application's Windows menu: the windows a controller listed there
// (when it showed its window), by title, in the order they were listed.
// Every window with a menu bar ends it with this menu ("Menu Windows:
// [Remote control (on)] [File transfer]", its own window ticked); choosing
// an entry raises that window and makes it the key window.
//
// Threads: any. Lock order: the list has a mutex of its own that it never
// holds while it calls a window, and a window reads the list outside its
// own mutex (HeadlessWindow::RefreshWindowsMenu). So a window that builds
// its menu while another one is listed, renamed or closed on another thread
// never waits for a lock that the other holds.

// The menu's title: the program's text (a source the program installs,
// asked whenever the menu is built, so that it follows the program's table),
// "Windows" without one.
std::string WindowsMenuTitle();
void SetWindowsMenuTitleSource(std::function<std::string()> source);

// Lists the window under its title now, after the windows listed before; a
// window already listed keeps its place. The title follows SetTitle.
void AddToWindowsMenu(const std::shared_ptr<HeadlessWindow>& window);
// Takes the window of that number off the menu; nothing when it is not on.
void RemoveFromWindowsMenu(std::int64_t windowNumber);
bool IsInWindowsMenu(std::int64_t windowNumber);
// The window of that number is now called `title`: its entry follows.
void WindowsMenuTitleChanged(std::int64_t windowNumber, const std::string& title);

// A window was docked into a panel or undocked (HeadlessWindow::
// SetDockPanel): a docked window is left out of the menu, its panel stands
// for it.
void WindowsMenuDockingChanged();

// The listed windows as one consistent copy, docked windows left out; the
// generation grows with every change, so that a window keeps the newest
// copy it was given.
struct WindowsMenuListing
{
    std::uint64_t generation = 0;
    // Window number and title, in the menu's order.
    std::vector<std::pair<std::int64_t, std::string>> windows;
};
WindowsMenuListing ListWindowsMenu();

// The Windows menu as the window of number `ownNumber` shows it: one entry
// per listed window with a title, its own ticked; "none" while nothing is
// listed. Each entry's action raises its window (MakeKeyAndOrderFront).
WindowMenu BuildWindowsMenu(const WindowsMenuListing& listing, std::int64_t ownNumber);

}  // namespace klplatform
