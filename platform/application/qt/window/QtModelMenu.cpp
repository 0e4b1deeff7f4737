/*
 * Turns a tree of model entries into Qt actions, one recursive call for each submenu, with the
 * path of titles growing at each level. Entries are appended, so whatever the menu already holds
 * stays. FillModelMenu uses the same walk with a callback that hands the chosen path to a window.
 */
#include "platform/application/qt/window/QtModelMenu.h"

#include <QAction>
#include <QMenu>

#include "platform/application/qt/QtConversions.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{

void FillMenuEntries(QMenu* menu, const std::vector<WindowMenuEntry>& entries,
                     const std::vector<std::string>& path, const ChooseMenuPath& choose)
{
    for (const WindowMenuEntry& entry : entries)
    {
        if (entry.separator)
        {
            menu->addSeparator();
            continue;
        }
        const bool enabled = entry.enabled && entry.unavailable.empty();
        // The unavailable text wins over disabledReason, and it disables the entry even when its
        // enabled flag is true.
        const std::string reason = !entry.unavailable.empty() ? entry.unavailable
                                   : enabled                  ? std::string()
                                                              : entry.disabledReason;
        // A copy for each entry, so siblings don't see each other's titles: with path {"File"},
        // the entry "Open" gets {"File", "Open"}.
        std::vector<std::string> entryPath = path;
        entryPath.push_back(entry.title);
        QAction* action = nullptr;
        // An entry flagged hasSubmenu becomes a submenu even when its list is empty; it gets no
        // triggered handler of its own.
        if (entry.hasSubmenu || !entry.submenu.empty())
        {
            QMenu* submenu = menu->addMenu(ToQt(entry.title));
            FillMenuEntries(submenu, entry.submenu, entryPath, choose);
            action = submenu->menuAction();
        }
        else
        {
            action = menu->addAction(ToQt(entry.title));
            action->setCheckable(entry.mark != WindowMenuEntry::Mark::Off);
            action->setChecked(entry.mark != WindowMenuEntry::Mark::Off);
            // The lambda owns copies of the callback and the path, since both outlive this call;
            // the connection ends with the menu.
            QObject::connect(action, &QAction::triggered, menu,
                             [choose, entryPath] { choose(entryPath); });
        }
        action->setEnabled(enabled);
        if (!reason.empty())
        {
            // Why it cannot be chosen, under the pointer.
            action->setToolTip(ToQt(reason));
            menu->setToolTipsVisible(true);
        }
    }
}

void FillModelMenu(QMenu* menu, const std::vector<WindowMenuEntry>& entries,
                   const std::vector<std::string>& path,
                   const std::weak_ptr<HeadlessWindow>& window)
{
    // Held weakly, so an open menu doesn't keep the window alive; a choice made after the window
    // is gone does nothing.
    FillMenuEntries(menu, entries, path,
                    [window](const std::vector<std::string>& chosenPath)
                    {
                        std::string why;
                        if (const auto chosen = window.lock())
                        {
                            chosen->ChooseMenuEntry(chosenPath, why);
                        }
                    });
}

}  // namespace klplatform
