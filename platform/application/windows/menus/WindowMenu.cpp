// Menus of a window's menu bar: printing and choosing by path.
#include "platform/application/windows/menus/WindowMenu.h"

#include <algorithm>

namespace klplatform
{
namespace
{

void RebuildEntries(std::vector<WindowMenuEntry>& entries)
{
    for (auto& entry : entries)
    {
        if (entry.buildSubmenu)
        {
            entry.submenu = entry.buildSubmenu();
            entry.hasSubmenu = true;
        }
        RebuildEntries(entry.submenu);
    }
}

std::string EntryText(const WindowMenuEntry& entry)
{
    if (entry.separator)
    {
        return "-";
    }
    std::string notes;
    if (entry.mark == WindowMenuEntry::Mark::On)
    {
        notes = "on";
    }
    else if (entry.mark == WindowMenuEntry::Mark::Mixed)
    {
        notes = "mixed";
    }
    if (!entry.unavailable.empty())
    {
        notes += (notes.empty() ? "unavailable: " : ", unavailable: ") + entry.unavailable;
    }
    else if (!entry.enabled)
    {
        notes += (notes.empty() ? "disabled" : ", disabled") +
                 (entry.disabledReason.empty() ? "" : ": " + entry.disabledReason);
    }
    return "[" + entry.title + (entry.hasSubmenu ? " >" : "") +
           (notes.empty() ? "" : " (" + notes + ")") + "]";
}

void AppendLines(const std::string& label, const std::vector<WindowMenuEntry>& entries,
                 std::vector<std::pair<std::string, std::string>>& lines)
{
    std::string text;
    for (const auto& entry : entries)
    {
        text += (text.empty() ? "" : " ") + EntryText(entry);
    }
    lines.emplace_back(label, text.empty() ? "none" : text);
    for (const auto& entry : entries)
    {
        if (entry.hasSubmenu)
        {
            AppendLines(label + " > " + entry.title, entry.submenu, lines);
        }
    }
}

bool ShowSameEntry(const WindowMenuEntry& one, const WindowMenuEntry& other)
{
    return one.title == other.title && one.enabled == other.enabled &&
           one.unavailable == other.unavailable && one.disabledReason == other.disabledReason &&
           one.mark == other.mark &&
           static_cast<bool>(one.action) == static_cast<bool>(other.action) &&
           one.hasSubmenu == other.hasSubmenu &&
           static_cast<bool>(one.buildSubmenu) == static_cast<bool>(other.buildSubmenu) &&
           one.separator == other.separator && ShowSameEntries(one.submenu, other.submenu);
}

}  // namespace

bool ShowSameEntries(const std::vector<WindowMenuEntry>& one,
                     const std::vector<WindowMenuEntry>& other)
{
    return std::equal(one.begin(), one.end(), other.begin(), other.end(), ShowSameEntry);
}

bool ShowSameMenus(const std::vector<WindowMenu>& one, const std::vector<WindowMenu>& other)
{
    return std::equal(one.begin(), one.end(), other.begin(), other.end(),
                      [](const WindowMenu& a, const WindowMenu& b)
                      { return a.title == b.title && ShowSameEntries(a.entries, b.entries); });
}

void RebuildDynamicSubmenus(std::vector<WindowMenu>& menus)
{
    for (auto& menu : menus)
    {
        RebuildEntries(menu.entries);
    }
}

std::vector<std::pair<std::string, std::string>> MenuPrintedLines(
    const std::vector<WindowMenu>& menus)
{
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& menu : menus)
    {
        AppendLines("Menu " + menu.title, menu.entries, lines);
    }
    return lines;
}

std::function<void()> FindMenuAction(const std::vector<WindowMenu>& menus,
                                     const std::vector<std::string>& path, std::string& why)
{
    if (path.size() < 2)
    {
        why = "no entry named after the menu";
        return {};
    }
    const auto menu = std::find_if(menus.begin(), menus.end(),
                                   [&path](const WindowMenu& m) { return m.title == path[0]; });
    if (menu == menus.end())
    {
        std::string titles;
        for (const auto& m : menus)
        {
            titles += (titles.empty() ? "\"" : ", \"") + m.title + "\"";
        }
        why = "no menu \"" + path[0] + "\"; menus: " + (titles.empty() ? "none" : titles);
        return {};
    }
    const std::vector<WindowMenuEntry>* entries = &menu->entries;
    std::string where = path[0];
    for (std::size_t step = 1; step < path.size(); ++step)
    {
        const auto entry = std::find_if(entries->begin(), entries->end(),
                                        [&](const WindowMenuEntry& e)
                                        { return !e.separator && e.title == path[step]; });
        if (entry == entries->end())
        {
            std::string titles;
            for (const auto& e : *entries)
            {
                if (!e.separator)
                {
                    titles += (titles.empty() ? "\"" : ", \"") + e.title + "\"";
                }
            }
            why = "no entry \"" + path[step] + "\" in " + where +
                  "; entries: " + (titles.empty() ? "none" : titles);
            return {};
        }
        where += " > " + entry->title;
        if (!entry->unavailable.empty())
        {
            why = where + " is unavailable: " + entry->unavailable;
            return {};
        }
        if (!entry->enabled)
        {
            why = where + " is disabled";
            return {};
        }
        if (step + 1 == path.size())
        {
            if (entry->hasSubmenu || !entry->action)
            {
                why = where + " is a submenu, not an action";
                if (!entry->hasSubmenu)
                {
                    why = where + " does nothing";
                }
                return {};
            }
            return entry->action;
        }
        if (!entry->hasSubmenu)
        {
            why = where + " has no submenu";
            return {};
        }
        entries = &entry->submenu;
    }
    return {};
}

}  // namespace klplatform
