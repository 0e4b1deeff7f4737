#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/menus/StatusItem.h"

class QMenu;
class QSystemTrayIcon;

namespace klplatform
{

// A status item of the model as a tray icon with its menu. Choosing an
// entry of the menu chooses it in the model (StatusItem::ChooseEntry), as
// the "status-item" line does. Main thread, after the Qt application
// object exists.
class QtStatusIcon final
{
public:
    explicit QtStatusIcon(const std::shared_ptr<StatusItem>& item);
    ~QtStatusIcon();
    QtStatusIcon(const QtStatusIcon&) = delete;
    QtStatusIcon& operator=(const QtStatusIcon&) = delete;

    // Shows the item's state: its picture (from the catalogue), its menu's
    // entries, whether they can be chosen; the icon shows in the desktop's tray, where there is
    // one, from the first call on.
    void Apply(const StatusItemState& state);
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon.get(); }

private:
    std::weak_ptr<StatusItem> m_item;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    std::vector<std::string> m_entries;
    // The picture the icon shows now; empty before the first state.
    std::string m_image;
};

}  // namespace klplatform
