// The control panel's button bar and its functions menu.
#include "gui/widgets/control/BaseControlWindowController.h"

#include <algorithm>
#include <any>
#include <utility>

#include "app/ui/Translation.h"

#include "core/text/TextConversion.h"

#include "gui/widgets/control/BaseControlMediating.h"

#include "gui/widgets/control/ControlPanelButtonBar.h"
#include "gui/widgets/control/ControlPanelLayout.h"

#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{
namespace
{

using namespace controlpanel;

// The buttons of the bar by type: title (which a press names, shown as tool
// tip) and picture; any other type is left out of the bar.
struct PanelButtonInfo
{
    // Same numbering as CControlMac's button flags, whose widget buttons run from 1 to 5.
    int type;
    // Has to be unique in the table, because CreateButtons finds the menu button's view again by
    // comparing titles.
    const char* title;
    const char* picture;
};
const PanelButtonInfo kPanelButtonInfos[] = {
    {BaseControlWindowController::kCloseButtonType, BaseControlWindowController::kCloseButtonTitle,
     "control_close_icon"},
    {1, "Video", "control_video_icon"},
    {2, "Audio", "control_audio_icon"},
    {3, "Chat", "control_chat_icon"},
    {4, "File share", "control_files_icon"},
    {5, "Whiteboard", "control_whiteboard_icon"},
    {BaseControlWindowController::kMenuButtonType, BaseControlWindowController::kMenuButtonTitle,
     "control_menu_icon"},
};

// Linear search in which the first match wins. The pointer leads into a static table, so it
// outlives the call; null stands for a type without a row, which CreateButtons skips.
const PanelButtonInfo* ButtonInfoOf(int type)
{
    for (const PanelButtonInfo& info : kPanelButtonInfos)
    {
        if (info.type == type)
        {
            return &info;
        }
    }
    return nullptr;
}

// The functions menu's entries by kind: where each goes.
constexpr int kMenuTopFirst = 1;
constexpr int kMenuTopSecond = 2;
constexpr int kMenuSubmenuParent = 3;
constexpr int kMenuSubmenuFirst = 4;
constexpr int kMenuSubmenuLast = 6;
// Kind 7 is a separator, which the window layer's menus do not draw.

std::string MenuTitle(const std::wstring& titleId)
{
    return klhelper::WStringToUtf8(klui::TLN(titleId));
}
}  // namespace

// --- The button bar and the functions menu.

void BaseControlWindowController::SetButtonTypes(std::vector<int> types)
{
    // Only stores the list. The bar follows once CreateButtons runs, so that call has to come
    // after this one, as in CControlMac::UpdateButtons.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_buttonTypes = std::move(types);
}

std::vector<int> BaseControlWindowController::GetButtonTypes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returned as a copy, so CreateButtons can walk it without holding the mutex.
    return m_buttonTypes;
}

void BaseControlWindowController::CreateButtons()
{
    // The actions go into the bar that this controller holds, so a shared pointer captured in them
    // could make the controller keep itself alive. With a weak one, a press after the controller
    // went does nothing.
    const std::weak_ptr<BaseControlWindowController> weak = weak_from_this();
    std::vector<ControlPanelButtonBar::Button> buttons;
    for (const int type : GetButtonTypes())
    {
        const PanelButtonInfo* info = ButtonInfoOf(type);
        // Close is skipped here because it is appended after the loop, whether or not the list
        // names it. The types 3, 1 and 99 give Chat, Video, Close: the list's order is kept and 99
        // has no row.
        if (!info || type == kCloseButtonType)
        {
            continue;
        }
        ControlPanelButtonBar::Button button{info->title, info->picture, nullptr, std::string()};
        if (type == kMenuButtonType)
        {
            button.action = [weak]
            {
                if (const auto self = weak.lock())
                {
                    self->UpdateContextMenu();
                }
            };
        }
        else
        {
            // The type is captured by value, since the action outlives this pass of the loop.
            button.action = [weak, type]
            {
                if (const auto self = weak.lock())
                {
                    if (const auto mediator = self->GetMediator())
                    {
                        mediator->ControlButtonSelected(type);
                    }
                }
            };
        }
        buttons.push_back(std::move(button));
    }
    // The table must keep its close row: this pointer is used without a null check.
    const PanelButtonInfo* close = ButtonInfoOf(kCloseButtonType);
    buttons.push_back({close->title, close->picture,
                       [weak]
                       {
                           if (const auto self = weak.lock())
                           {
                               if (const auto mediator = self->GetMediator())
                               {
                                   mediator->CloseAllConnections();
                               }
                           }
                       },
                       std::string()});
    m_buttonBar->SetButtons(buttons);
    // A desktop view opens the functions menu from the menu button itself.
    if (const PanelButtonInfo* menu = ButtonInfoOf(kMenuButtonType))
    {
        for (const auto& [title, view] : m_buttonBar->GetButtonViews())
        {
            if (title == menu->title)
            {
                // The link is the title alone, so UpdateContextMenu has to build its menu under
                // the same one.
                view->SetWindowMenu(kFunctionsMenuTitle);
            }
        }
    }
    UpdateContextMenu();
}

void BaseControlWindowController::UpdateContextMenu()
{
    const auto mediator = GetMediator();
    // Without a mediator the list is empty, and the window gets a functions menu with no entries.
    const std::vector<ControlMenuItem> items =
        mediator ? mediator->ControlMenuItems() : std::vector<ControlMenuItem>();
    const std::weak_ptr<BaseControlWindowController> weak = weak_from_this();
    klplatform::WindowMenu menu{kFunctionsMenuTitle, {}};
    for (const ControlMenuItem& item : items)
    {
        klplatform::WindowMenuEntry entry;
        entry.title = MenuTitle(item.titleId);
        entry.mark = item.checked ? klplatform::WindowMenuEntry::Mark::On
                                  : klplatform::WindowMenuEntry::Mark::Off;
        // Copied out because the action runs after the local item list is gone.
        const int kind = item.kind;
        entry.action = [weak, kind]
        {
            if (const auto self = weak.lock())
            {
                if (const auto owner = self->GetMediator())
                {
                    owner->ControlMenuSelected(kind);
                }
            }
        };
        if (kind == kMenuTopFirst || kind == kMenuTopSecond)
        {
            menu.entries.push_back(std::move(entry));
        }
        else if (kind == kMenuSubmenuParent)
        {
            // The parent only opens its submenu, so the action set above is taken away again.
            entry.action = nullptr;
            entry.hasSubmenu = true;
            menu.entries.push_back(std::move(entry));
        }
        else if (kind >= kMenuSubmenuFirst && kind <= kMenuSubmenuLast)
        {
            // Into the submenu of the first entry of kind 3; dropped without
            // one.
            const auto parent =
                std::find_if(menu.entries.begin(), menu.entries.end(),
                             [](const klplatform::WindowMenuEntry& e) { return e.hasSubmenu; });
            // The order of the items counts: the kinds 1, 3, 4, 2 give three top entries with 4
            // under the second, while a 4 that comes before the 3 finds no parent yet and is lost.
            if (parent != menu.entries.end())
            {
                parent->submenu.push_back(std::move(entry));
            }
        }
    }
    m_window->SetMenus({std::move(menu)});
}

}  // namespace klgui
