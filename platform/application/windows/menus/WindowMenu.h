#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace klplatform
{

// One entry of a window's menu: a title, whether it can be chosen, its
// check mark (off, on or mixed) and either an action or a submenu. A
// dynamic submenu is built by `buildSubmenu` each time before it is shown
// or chosen from; its result replaces `submenu`.
struct WindowMenuEntry
{
    enum class Mark
    {
        Off,
        On,
        Mixed,
    };

    std::string title;
    bool enabled = true;
    // Why the entry cannot act although the menu shows it (its feature is
    // missing here); empty when it can. An unavailable entry cannot be
    // chosen, prints "(unavailable: <reason>)" and shows the reason as its
    // tool tip.
    std::string unavailable;
    // Why a disabled entry cannot be chosen now (what must happen first):
    // printed "(disabled: <reason>)" and shown as its tool tip.
    std::string disabledReason;
    Mark mark = Mark::Off;
    std::function<void()> action;
    bool hasSubmenu = false;
    std::vector<WindowMenuEntry> submenu;
    std::function<std::vector<WindowMenuEntry>()> buildSubmenu;
    // A line between groups of entries: no title, never chosen; prints as
    // "-".
    bool separator = false;

    static WindowMenuEntry Separator()
    {
        WindowMenuEntry line;
        line.separator = true;
        line.enabled = false;
        return line;
    }
};

// A menu of a window's menu bar ("Actions", "View", ...).
struct WindowMenu
{
    std::string title;
    std::vector<WindowMenuEntry> entries;
};

// Whether two lists of entries show alike: every title, state, reason and
// submenu equal, and each action and submenu builder present in both or in
// neither. The functions themselves cannot be compared; a list rebuilt from
// the same state carries new ones that do the same.
bool ShowSameEntries(const std::vector<WindowMenuEntry>& one,
                     const std::vector<WindowMenuEntry>& other);
bool ShowSameMenus(const std::vector<WindowMenu>& one, const std::vector<WindowMenu>& other);

// Runs every dynamic submenu's builder, depth first, and stores what it
// built. The builders run on the caller's thread.
void RebuildDynamicSubmenus(std::vector<WindowMenu>& menus);

// The printed lines of the menus: ("Menu View", "[Auto (on)] [Monitors >]
// [Refresh (disabled)] [Chat (unavailable: why)]"), each submenu after its menu's line as
// ("Menu View > Monitors", ...).
std::vector<std::pair<std::string, std::string>> MenuPrintedLines(
    const std::vector<WindowMenu>& menus);

// The entry at `path` (the menu's title, then entry titles down the
// submenus): its action when every step exists and is enabled and the last
// one has an action and no submenu; otherwise none, with the reason.
std::function<void()> FindMenuAction(const std::vector<WindowMenu>& menus,
                                     const std::vector<std::string>& path, std::string& why);

}  // namespace klplatform
