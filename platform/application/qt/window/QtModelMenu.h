#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/WindowView.h"

class QMenu;

namespace klplatform
{

class HeadlessWindow;

// Fills `menu` with the model's entries as they are now: separators,
// submenus, marks (Qt has no mixed mark: a mixed entry shows as checked),
// and an entry that cannot be chosen disabled with its reason as its tool
// tip. A chosen entry calls `choose` with its path of titles, `path` and
// its own. Main thread.
using ChooseMenuPath = std::function<void(const std::vector<std::string>& path)>;
void FillMenuEntries(QMenu* menu, const std::vector<WindowMenuEntry>& entries,
                     const std::vector<std::string>& path, const ChooseMenuPath& choose);

// The same for one of the window's own menus: each entry chooses its path
// in the window.
void FillModelMenu(QMenu* menu, const std::vector<WindowMenuEntry>& entries,
                   const std::vector<std::string>& path,
                   const std::weak_ptr<HeadlessWindow>& window);

}  // namespace klplatform
