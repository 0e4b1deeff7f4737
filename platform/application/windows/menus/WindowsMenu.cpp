// The application's Windows menu: the listed windows and the menu built
// from them.
#include "platform/application/windows/menus/WindowsMenu.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowStack.h"

namespace klplatform
{
namespace
{

// Stands in when no title source is installed, and also when the installed one returns an empty
// text.
constexpr const char* kWindowsMenuTitle = "Windows";

// The mutex guards both the listing and the title source. Every change to the entries raises the
// listing's generation under the same lock, so a copy's generation always belongs to the entries
// copied with it.
struct ListedWindows
{
    std::mutex mutex;
    WindowsMenuListing listing;
    std::function<std::string()> titleSource;
};

// Never destroyed: a window that an object of static lifetime holds leaves
// the menu during the exit handlers.
ListedWindows& TheListedWindows()
{
    static auto* const listed = new ListedWindows;
    return *listed;
}

// Every window with a menu bar takes the new list; outside the list's
// mutex, so that each window may take its own.
void TellWindowsOfChange()
{
    if (HeadlessWindow::IsPrintingOnThisThread())
    {
        // The change came from inside a window's printing, which holds that
        // window's mutex: the windows hear of it from the loop.
        MainLoop::Instance().Post([] { TellWindowsOfChange(); });
        return;
    }
    for (const auto& window : HeadlessWindow::All())
    {
        window->RefreshWindowsMenu();
    }
}

// A menu entry keeps only the window's number, so a menu built earlier neither keeps a closed
// window alive nor holds a stale pointer. The window is looked up when the entry is chosen;
// nothing happens if it is gone.
void RaiseWindow(std::int64_t number)
{
    const auto window = HeadlessWindow::Find(std::to_string(number));
    // The lookup goes by text, so its result counts only if the window found really has this
    // number.
    if (!window || window->GetNumber() != number)
    {
        return;
    }
    if (!window->IsVisible())
    {
        window->Show();
    }
    MakeKeyAndOrderFront(number);
}

}  // namespace

// The source is copied under the lock and called after it is released, so it may even install
// another source without waiting for a mutex its own thread holds.
std::string WindowsMenuTitle()
{
    std::function<std::string()> source;
    {
        auto& listed = TheListedWindows();
        std::lock_guard<std::mutex> lock(listed.mutex);
        source = listed.titleSource;
    }
    // Asked outside the list's mutex: the source may look its text up.
    const std::string title = source ? source() : std::string();
    return title.empty() ? kWindowsMenuTitle : title;
}

// An empty function brings back the default title. Installing a source does not refresh the
// windows by itself: its text appears when a menu is next built.
void SetWindowsMenuTitleSource(std::function<std::string()> source)
{
    auto& listed = TheListedWindows();
    std::lock_guard<std::mutex> lock(listed.mutex);
    listed.titleSource = std::move(source);
}

// Listing a window again acts as a rename: with an unchanged title nothing happens, with another
// title its entry is changed in place, and only an unknown number is appended.
void AddToWindowsMenu(const std::shared_ptr<HeadlessWindow>& window)
{
    if (!window)
    {
        return;
    }
    // The window is asked before the list's mutex is taken, so the list never waits for a window
    // while it is locked.
    const std::int64_t number = window->GetNumber();
    const std::string title = window->GetTitle();
    auto& listed = TheListedWindows();
    {
        std::lock_guard<std::mutex> lock(listed.mutex);
        auto& windows = listed.listing.windows;
        const auto found =
            std::find_if(windows.begin(), windows.end(),
                         [number](const auto& entry) { return entry.first == number; });
        if (found != windows.end())
        {
            if (found->second == title)
            {
                return;
            }
            found->second = title;
        }
        else
        {
            windows.emplace_back(number, title);
        }
        ++listed.listing.generation;
    }
    // This must stay outside the locked block: windows read the list through ListWindowsMenu,
    // which takes the same non-recursive mutex.
    TellWindowsOfChange();
}

void RemoveFromWindowsMenu(std::int64_t windowNumber)
{
    auto& listed = TheListedWindows();
    {
        std::lock_guard<std::mutex> lock(listed.mutex);
        auto& windows = listed.listing.windows;
        const auto before = windows.size();
        windows.erase(std::remove_if(windows.begin(), windows.end(),
                                     [windowNumber](const auto& entry)
                                     { return entry.first == windowNumber; }),
                      windows.end());
        // An unchanged size means that no entry had this number, so a second removal neither
        // raises the generation nor refreshes a window.
        if (windows.size() == before)
        {
            return;
        }
        ++listed.listing.generation;
    }
    TellWindowsOfChange();
}

bool IsInWindowsMenu(std::int64_t windowNumber)
{
    auto& listed = TheListedWindows();
    std::lock_guard<std::mutex> lock(listed.mutex);
    const auto& windows = listed.listing.windows;
    return std::any_of(windows.begin(), windows.end(),
                       [windowNumber](const auto& entry) { return entry.first == windowNumber; });
}

// A window that is not listed stays unlisted; its new title is read if it is added later.
void WindowsMenuTitleChanged(std::int64_t windowNumber, const std::string& title)
{
    auto& listed = TheListedWindows();
    {
        std::lock_guard<std::mutex> lock(listed.mutex);
        auto& windows = listed.listing.windows;
        const auto found =
            std::find_if(windows.begin(), windows.end(),
                         [windowNumber](const auto& entry) { return entry.first == windowNumber; });
        if (found == windows.end() || found->second == title)
        {
            return;
        }
        found->second = title;
        ++listed.listing.generation;
    }
    TellWindowsOfChange();
}

// The entries themselves do not change, as docking is looked up by ListWindowsMenu. The generation
// must still grow, or a window comparing generations would take the newly filtered copy for the
// one it has.
void WindowsMenuDockingChanged()
{
    auto& listed = TheListedWindows();
    {
        std::lock_guard<std::mutex> lock(listed.mutex);
        ++listed.listing.generation;
    }
    TellWindowsOfChange();
}

// Docked windows are dropped from the copy only. With 3, 5 and 8 listed and 5 docked, the result
// is 3 and 8; once 5 is undocked it is back between them.
WindowsMenuListing ListWindowsMenu()
{
    WindowsMenuListing listing;
    {
        auto& listed = TheListedWindows();
        std::lock_guard<std::mutex> lock(listed.mutex);
        listing = listed.listing;
    }
    // The windows are asked outside the list's mutex.
    auto& windows = listing.windows;
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [](const auto& entry)
                                 {
                                     const auto window = HeadlessWindow::FindByNumber(entry.first);
                                     // A number that no longer finds a window stays in the copy;
                                     // choosing its entry then does nothing.
                                     return window && window->GetDockPanel() != 0;
                                 }),
                  windows.end());
    return listing;
}

WindowMenu BuildWindowsMenu(const WindowsMenuListing& listing, std::int64_t ownNumber)
{
    WindowMenu menu{WindowsMenuTitle(), {}};
    for (const auto& [number, title] : listing.windows)
    {
        // A window without a title cannot be chosen by one.
        if (title.empty())
        {
            continue;
        }
        WindowMenuEntry entry;
        entry.title = title;
        entry.mark = number == ownNumber ? WindowMenuEntry::Mark::On : WindowMenuEntry::Mark::Off;
        // The number is copied into the action, which outlives this loop and may outlive the
        // listing.
        entry.action = [number = number] { RaiseWindow(number); };
        menu.entries.push_back(std::move(entry));
    }
    return menu;
}

}  // namespace klplatform
