#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "app/ui/Images.h"
#include "platform/application/windows/menus/WindowMenu.h"
#include "platform/application/windows/views/SegmentedView.h"

namespace klgui
{

class ClientWindowController;
class ClientWindowMediator;
class ClientWindowToolbarMenuProperties;

// The menus of the remote-control window: Actions, View, Audio and video,
// Extras, the file-transfer item's menu and the Windows events, one entry
// per action of the window controller, each enabled and ticked as the menu
// properties say; the View menu's monitors and screen resolutions are
// rebuilt each time they open. The toolbar's menu buttons carry the same
// menus (their entries' titles), kept up to date. A partner's value
// touches few of the menus, and much of what the partner sends is what it
// sent before: only a menu that shows otherwise reaches the window and the
// toolbar again.
//
// Threads: the main thread. The mediator and the window controller are held
// weakly; once the mediator has reset, the monitors submenu holds only its
// all-monitors entry and the resolutions submenu nothing.
class ClientWindowToolbarMenuController
{
public:
    // The menus' titles as the program's texts name them, in their order on
    // the window.
    static constexpr const wchar_t* kActionsMenu = L"IDS_TB_ACTIONS_TITLE";
    static constexpr const wchar_t* kViewMenu = L"IDS_TB_VIEW_TITLE";
    static constexpr const wchar_t* kAudioVideoMenu = L"IDS_TB_AV_MENU_TITLE";
    static constexpr const wchar_t* kExtrasMenu = L"IDS_TB_EXTRAS_TITLE";
    static constexpr const wchar_t* kFileMenu = L"IDS_FTRANS";
    static constexpr const wchar_t* kWindowsEventsMenu = L"IDS_TB_WINUIEVENTS_TOOLTIP";
    // The View menu's entry that turns full screen on and off (ticked in it).
    static constexpr const wchar_t* kFullScreenEntry = L"IDS_CLIENT_MENU_FULL_SCREEN";
    // The text of a menu's title or entry in the user's language.
    static std::string MenuText(const wchar_t* id);
    // A resolution within this many pixels of the current one is ticked.
    static constexpr double kResolutionTolerance = 4;

    ClientWindowToolbarMenuController(
        const std::shared_ptr<ClientWindowMediator>& mediator,
        const std::weak_ptr<ClientWindowController>& windowController);
    ~ClientWindowToolbarMenuController();
    ClientWindowToolbarMenuController(const ClientWindowToolbarMenuController&) = delete;
    ClientWindowToolbarMenuController& operator=(const ClientWindowToolbarMenuController&) = delete;

    const std::shared_ptr<ClientWindowToolbarMenuProperties>& GetProperties() const
    {
        return m_properties;
    }
    // The menus as the properties say now, every one built.
    std::vector<klplatform::WindowMenu> BuildMenus() const;
    // The menus as the properties say now when any of them shows otherwise
    // than at the last call (every one the first time); the toolbar's menus
    // take the titles of those that changed. None when no menu changed.
    std::optional<std::vector<klplatform::WindowMenu>> ChangedMenus();

    // The monitors submenu: all monitors, then one entry per monitor.
    std::vector<klplatform::WindowMenuEntry> CreateMonitorMenu() const;
    // The partner's resolutions: the current one ticked (within 4 pixels),
    // the one closest to the local screen marked when it is not ticked.
    std::vector<klplatform::WindowMenuEntry> CreateScreenResolutionMenu() const;

    // The marks of the partner's resolutions: on for those within 4 pixels
    // of `current` (each difference truncated), mixed for the one closest
    // to the local screen unless it is on (of several equally close the
    // first, of several at distance 0 the last).
    static std::vector<klplatform::WindowMenuEntry::Mark> MarkResolutions(
        const std::vector<klui::ImageSize>& resolutions, klui::ImageSize current,
        klui::ImageSize local);
    // "1280 x 800" for 1280.7 by 800.2.
    static std::string ResolutionTitle(klui::ImageSize size);

    // The toolbar's menus by their menu title.
    std::shared_ptr<klplatform::HeadlessMenu> ToolbarMenu(const std::string& title) const;

    void ResetMediator();

private:
    std::shared_ptr<ClientWindowMediator> Mediator() const { return m_mediator.lock(); }
    // One menu each, built from the current properties.
    klplatform::WindowMenu BuildActionsMenu() const;
    klplatform::WindowMenu BuildViewMenu() const;
    klplatform::WindowMenu BuildAudioVideoMenu() const;
    klplatform::WindowMenu BuildExtrasMenu() const;
    klplatform::WindowMenu BuildFileMenu() const;
    klplatform::WindowMenu BuildWindowsEventsMenu() const;
    // The toolbar's menu of that title takes the menu's entries' titles.
    void UpdateToolbarMenu(const klplatform::WindowMenu& menu);

    std::weak_ptr<ClientWindowMediator> m_mediator;
    const std::weak_ptr<ClientWindowController> m_windowController;
    const std::shared_ptr<ClientWindowToolbarMenuProperties> m_properties;
    std::vector<std::pair<std::string, std::shared_ptr<klplatform::HeadlessMenu>>> m_toolbarMenus;
    // The session's thread (while the window is set up) and the main thread
    // (when a partner value changes) both ask for the menus: one at a time.
    std::mutex m_menusMutex;
    // The menus as last built.
    std::vector<klplatform::WindowMenu> m_built;
    boost::signals2::scoped_connection m_resetConnection;
};

}  // namespace klgui
