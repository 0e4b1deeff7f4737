#include "gui/client/window/toolbar/ClientWindowToolbarMenuController.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/client/screen/view/ClientViewMediator.h"
#include "gui/client/window/controllers/ClientWindowController.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/client/window/toolbar/ClientWindowToolbarMenuProperties.h"
#include "platform/application/windows/WindowStack.h"

namespace klgui
{
namespace
{

using Entry = klplatform::WindowMenuEntry;
using Mark = klplatform::WindowMenuEntry::Mark;
using Properties = ClientWindowToolbarMenuProperties;
using Controller = ClientWindowController;

Mark MenuMarkOf(int state)
{
    return state == 1 ? Mark::On : Mark::Off;
}

std::string MenuText(const wchar_t* id)
{
    return ClientWindowToolbarMenuController::MenuText(id);
}

// An entry whose action calls the window controller, when it is still
// there.
Entry MenuAction(const std::string& title, bool enabled,
                 const std::weak_ptr<ClientWindowController>& target,
                 std::function<void(ClientWindowController&)> act, Mark mark = Mark::Off)
{
    Entry entry;
    entry.title = title;
    entry.enabled = enabled;
    entry.mark = mark;
    entry.action = [target, act = std::move(act)]
    {
        if (const auto controller = target.lock())
        {
            act(*controller);
        }
    };
    return entry;
}

// The recorder of outgoing sessions is not part of this program yet; the
// partner's recorder states would otherwise offer its entries.
constexpr const wchar_t* kNoOutgoingRecorder = L"IDS_CLIENT_MENU_WHY_NO_RECORDER";

Entry MenuRecording(const wchar_t* title, const std::weak_ptr<ClientWindowController>& target,
                    int request)
{
    Entry entry = MenuAction(MenuText(title), true, target,
                             [request](ClientWindowController& c) { c.SessionRecorder(request); });
    entry.unavailable = MenuText(kNoOutgoingRecorder);
    return entry;
}

// An entry bound to a state of the properties: choosing it writes the
// other state (a tick turns off, no tick turns on), as a bound menu entry
// does.
Entry MenuToggle(const std::string& title, bool enabled, int state,
                 const std::weak_ptr<Properties>& properties, void (Properties::*set)(int))
{
    Entry entry;
    entry.title = title;
    entry.enabled = enabled;
    entry.mark = MenuMarkOf(state);
    entry.action = [properties, set, state]
    {
        if (const auto alive = properties.lock())
        {
            ((*alive).*set)(state == 1 ? 0 : 1);
        }
    };
    return entry;
}

Entry MenuSubmenu(const std::string& title, bool enabled, std::vector<Entry> entries)
{
    Entry entry;
    entry.title = title;
    entry.enabled = enabled;
    entry.hasSubmenu = true;
    entry.submenu = std::move(entries);
    return entry;
}

// Why an entry is disabled (WindowMenuEntry::disabledReason), as the
// partner's announced features and access control decide.
constexpr const wchar_t* kNoRemoteControlAccess = L"IDS_CLIENT_MENU_WHY_NO_CONTROL";
constexpr const wchar_t* kNoKeyCombination = L"IDS_CLIENT_MENU_WHY_NO_KEY_COMBINATION";
constexpr const wchar_t* kNoRemoteRestart = L"IDS_CLIENT_MENU_WHY_NO_REBOOT";
constexpr const wchar_t* kNoRemoteLogOff = L"IDS_CLIENT_MENU_WHY_NO_LOGOFF";
constexpr const wchar_t* kNoSafeRestart = L"IDS_CLIENT_MENU_WHY_NO_SAFE_REBOOT";
constexpr const wchar_t* kNoRemoteLock = L"IDS_CLIENT_MENU_WHY_NO_LOCK";
constexpr const wchar_t* kNoLockAtEnd = L"IDS_CLIENT_MENU_WHY_NO_LOCK_AT_END";
constexpr const wchar_t* kNoSwitchSides = L"IDS_CLIENT_MENU_WHY_NO_SWITCH_SIDES";
constexpr const wchar_t* kNoInputDisabling = L"IDS_CLIENT_MENU_WHY_NO_INPUT_DISABLING";
constexpr const wchar_t* kInputNotDisabled = L"IDS_CLIENT_MENU_WHY_INPUT_NOT_DISABLED";
constexpr const wchar_t* kMacKeyCombinations = L"IDS_CLIENT_MENU_WHY_MAC_KEY_COMBINATIONS";
constexpr const wchar_t* kNoResolutionChange = L"IDS_CLIENT_MENU_WHY_NO_RESOLUTION";
constexpr const wchar_t* kSingleWindowShown = L"IDS_CLIENT_MENU_WHY_SINGLE_WINDOW_SHOWN";
constexpr const wchar_t* kWholeDesktopShown = L"IDS_CLIENT_MENU_WHY_WHOLE_DESKTOP_SHOWN";
constexpr const wchar_t* kNoRemoteUpdate = L"IDS_CLIENT_MENU_WHY_NO_REMOTE_UPDATE";
constexpr const wchar_t* kNoFileTransfer = L"IDS_CLIENT_MENU_WHY_NO_FILE_TRANSFER";
constexpr const wchar_t* kNoWindowsEvents = L"IDS_CLIENT_MENU_WHY_NO_WINUI_EVENTS";
constexpr const wchar_t* kNoWindowsEvent = L"IDS_CLIENT_MENU_WHY_NO_WINUI_EVENT";
constexpr const wchar_t* kOneMonitor = L"IDS_CLIENT_MENU_WHY_ONE_MONITOR";
// Said by the partner's connection information: only some editions let the
// supporter draw over the screen they show.
constexpr const wchar_t* kNoWhiteboard = L"IDS_CLIENT_MENU_WHY_NO_WHITEBOARD";
// Said by the partner's connection information, or refused by its access
// control.
constexpr const wchar_t* kNoComputerSound = L"IDS_CLIENT_MENU_WHY_NO_COMPUTER_SOUND";

// The entry with its reason when it is disabled.
Entry WithReason(Entry entry, const wchar_t* reason)
{
    if (!entry.enabled)
    {
        entry.disabledReason = MenuText(reason);
    }
    return entry;
}

// Windows-interface events as the partner numbers them.
constexpr std::uint32_t kMenuStartMenuEvent = 1;
constexpr std::uint32_t kMenuAppsBarEvent = 4;
constexpr std::uint32_t kMenuCharmBarEvent = 8;
constexpr std::uint32_t kMenuSwitchAppEvent = 16;
constexpr std::uint32_t kMenuSnapEvent = 32;
constexpr std::uint32_t kMenuMoveMenuEvent = 64;

}  // namespace

std::string ClientWindowToolbarMenuController::MenuText(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

ClientWindowToolbarMenuController::ClientWindowToolbarMenuController(
    const std::shared_ptr<ClientWindowMediator>& mediator,
    const std::weak_ptr<ClientWindowController>& windowController)
    : m_mediator(mediator),
      m_windowController(windowController),
      m_properties(ClientWindowToolbarMenuProperties::Create(mediator))
{
    for (const wchar_t* id :
         {kActionsMenu, kViewMenu, kAudioVideoMenu, kExtrasMenu, kFileMenu, kWindowsEventsMenu})
    {
        auto menu = std::make_shared<klplatform::HeadlessMenu>();
        menu->title = MenuText(id);
        m_toolbarMenus.emplace_back(menu->title, std::move(menu));
    }
    if (mediator)
    {
        m_resetConnection = mediator->ConnectReset([this] { ResetMediator(); });
    }
}

ClientWindowToolbarMenuController::~ClientWindowToolbarMenuController() = default;

void ClientWindowToolbarMenuController::ResetMediator()
{
    m_mediator.reset();
    m_properties->ResetMediator();
}

std::shared_ptr<klplatform::HeadlessMenu> ClientWindowToolbarMenuController::ToolbarMenu(
    const std::string& title) const
{
    for (const auto& [name, menu] : m_toolbarMenus)
    {
        if (name == title)
        {
            return menu;
        }
    }
    return nullptr;
}

void ClientWindowToolbarMenuController::UpdateToolbarMenu(const klplatform::WindowMenu& menu)
{
    if (const auto toolbarMenu = ToolbarMenu(menu.title))
    {
        std::vector<std::string> items;
        for (const Entry& entry : menu.entries)
        {
            items.push_back(entry.title);
        }
        toolbarMenu->SetItems(std::move(items));
    }
}

std::vector<Entry> ClientWindowToolbarMenuController::CreateMonitorMenu() const
{
    const auto mediator = Mediator();
    const auto remote = mediator ? mediator->GetClientRemoteProperties() : nullptr;
    const auto view = mediator ? mediator->GetClientViewMediator() : nullptr;
    const int count = remote ? remote->GetInt(ClientRemoteProperties::kCountOfMonitors) : 0;
    const int selected = view ? view->SelectedMonitor() : 0;
    const auto target = m_windowController;
    std::vector<Entry> entries;
    Entry all = WithReason(MenuAction(
                               MenuText(L"IDS_SERVER_TB_SHOWALLMONITORS"), count > 1, target,
                               [](Controller& controller) { controller.ViewMonitor(-1); },
                               mediator && selected == -1 ? Mark::On : Mark::Off),
                           kOneMonitor);
    entries.push_back(std::move(all));
    Entry separator;
    separator.title = "-";
    separator.enabled = false;
    entries.push_back(std::move(separator));
    for (int index = 0; mediator && index < count; ++index)
    {
        entries.push_back(MenuAction(
            mediator->NameForMonitorWithIndex(index), true, target,
            [index](Controller& controller) { controller.ViewMonitor(index); },
            selected == index ? Mark::On : Mark::Off));
    }
    return entries;
}

std::vector<Mark> ClientWindowToolbarMenuController::MarkResolutions(
    const std::vector<klui::ImageSize>& resolutions, klui::ImageSize current, klui::ImageSize local)
{
    const auto apart = [](double a, double b) { return std::llabs(static_cast<long long>(a - b)); };
    std::vector<Mark> marks;
    std::size_t best = 0;
    long long minimum = INT_MAX;
    for (std::size_t index = 0; index < resolutions.size(); ++index)
    {
        const klui::ImageSize size = resolutions[index];
        const bool ticked = apart(size.width, current.width) <= kResolutionTolerance &&
                            apart(size.height, current.height) <= kResolutionTolerance;
        marks.push_back(ticked ? Mark::On : Mark::Off);
        const long long distance =
            apart(size.width, local.width) + apart(size.height, local.height);
        if (distance < minimum || distance == 0)
        {
            best = index;
        }
        minimum = std::min(minimum, distance);
    }
    if (best < marks.size() && marks[best] == Mark::Off)
    {
        marks[best] = Mark::Mixed;
    }
    return marks;
}

std::string ClientWindowToolbarMenuController::ResolutionTitle(klui::ImageSize size)
{
    return std::to_string(static_cast<unsigned long>(size.width)) + " x " +
           std::to_string(static_cast<unsigned long>(size.height));
}

std::vector<Entry> ClientWindowToolbarMenuController::CreateScreenResolutionMenu() const
{
    const auto mediator = Mediator();
    const auto view = mediator ? mediator->GetClientViewMediator() : nullptr;
    if (!view)
    {
        return {};
    }
    const std::vector<klui::ImageSize> resolutions = view->RemoteAvailableResolutions();
    const klplatform::WindowFrame screen = klplatform::MainScreenVisibleFrame();
    const std::vector<Mark> marks = MarkResolutions(resolutions, view->RemoteOriginalResolution(),
                                                    klui::ImageSize{screen.width, screen.height});
    std::vector<Entry> entries;
    for (std::size_t index = 0; index < resolutions.size(); ++index)
    {
        const klui::ImageSize size = resolutions[index];
        entries.push_back(MenuAction(
            ResolutionTitle(size), true, m_windowController,
            [size](Controller& controller) { controller.ViewScreenResolution(size); },
            marks[index]));
    }
    return entries;
}

klplatform::WindowMenu ClientWindowToolbarMenuController::BuildActionsMenu() const
{
    const Properties& p = *m_properties;
    const std::weak_ptr<Properties> properties = m_properties;
    const auto target = m_windowController;
    const std::string ctrlAltDel = klhelper::WStringToUtf8(p.CtrlAltDeleteTitle());
    const std::string lockTitle = MenuText(L"IDS_CLIENT_MENU_LOCK_AT_END");
    const std::string lockNowTitle = MenuText(L"IDS_CLIENT_MENU_LOCK_NOW");
    const std::string reboot = MenuText(L"IDS_CLIENT_MENU_REBOOT");
    klplatform::WindowMenu actions{MenuText(kActionsMenu), {}};
    const bool controls = p.IsRemoteControlAccessAllowed();
    actions.entries.push_back(WithReason(MenuAction(ctrlAltDel, p.IsCtrlAltDeleteAllowed(), target,
                                                    [](Controller& c) { c.ActionsCAD(); }),
                                         controls ? kNoKeyCombination : kNoRemoteControlAccess));
    actions.entries.push_back(WithReason(
        MenuSubmenu(reboot, p.IsRemoteRebootMenuEnabled(),
                    {WithReason(MenuAction(MenuText(L"IDS_LOGOFF"), p.IsRemoteLogOffEnabled(),
                                           target, [](Controller& c) { c.ActionsRebootLogoff(); }),
                                kNoRemoteLogOff),
                     WithReason(MenuAction(reboot, p.IsRemoteRebootEnabled(), target,
                                           [](Controller& c) { c.ActionsRebootReboot(); }),
                                kNoRemoteRestart),
                     WithReason(MenuAction(MenuText(L"IDS_CLIENT_MENU_REBOOT_SAFE_MODE"),
                                           p.IsRemoteSafeRebootEnabled(), target,
                                           [](Controller& c) { c.ActionsRebootRebootSafemode(); }),
                                kNoSafeRestart)}),
        controls ? kNoRemoteRestart : kNoRemoteControlAccess));
    Entry lockAtEnd = WithReason(
        MenuToggle(lockTitle, p.IsAutoLockWorkstationEnabled(), p.AutoLockWorkstationState(),
                   properties, &Properties::SetAutoLockWorkstationState),
        kNoLockAtEnd);
    lockAtEnd.action = [toggle = lockAtEnd.action, target, lockTitle]
    {
        toggle();
        if (const auto controller = target.lock())
        {
            controller->ActionsLockWorkstationSessionEnd(lockTitle);
        }
    };
    actions.entries.push_back(WithReason(
        MenuSubmenu(MenuText(L"IDS_CLIENT_MENU_LOCK"), p.IsLockMenuEnabled(),
                    {WithReason(MenuAction(lockNowTitle, p.IsLockWorkstationEnabled(), target,
                                           [lockNowTitle](Controller& c)
                                           { c.ActionsLockWorkstation(lockNowTitle); }),
                                kNoRemoteLock),
                     std::move(lockAtEnd)}),
        kNoRemoteLock));
    actions.entries.push_back(WithReason(
        MenuAction(MenuText(L"IDS_CLIENT_MENU_SWITCH_SIDES"), p.IsChangeDirectionAllowed(), target,
                   [](Controller& c) { c.ActionsSwitchSides(); }),
        kNoSwitchSides));
    const bool inputDisabling = p.IsDisableRemoteInputEnabled();
    actions.entries.push_back(
        WithReason(MenuToggle(MenuText(L"IDS_CLIENT_MENU_DISABLE_INPUT"), inputDisabling,
                              p.DisableRemoteInputState(), properties,
                              &Properties::SetDisableRemoteInputState),
                   kNoInputDisabling));
    actions.entries.push_back(WithReason(
        MenuToggle(MenuText(L"IDS_CLIENT_MENU_BLACK_SCREEN"), p.IsShowBlackScreenEnabled(),
                   p.ShowBlackScreenState(), properties, &Properties::SetShowBlackScreenState),
        inputDisabling ? kInputNotDisabled : kNoInputDisabling));
    actions.entries.push_back(
        WithReason(MenuToggle(MenuText(L"IDS_CLIENT_MENU_SEND_KEY_COMBINATIONS"),
                              p.IsSendKeyCombinationsEnabled(), p.SendKeyCombinationsState(),
                              properties, &Properties::SetSendKeyCombinationsState),
                   kMacKeyCombinations));
    return actions;
}

klplatform::WindowMenu ClientWindowToolbarMenuController::BuildViewMenu() const
{
    const Properties& p = *m_properties;
    const std::weak_ptr<Properties> properties = m_properties;
    const auto target = m_windowController;
    klplatform::WindowMenu view{MenuText(kViewMenu), {}};
    const std::pair<const wchar_t*, int> qualities[] = {
        {L"IDS_CLIENT_MENU_QTY_AUTO", p.AutoQualityState()},
        {L"IDS_SERVER_TB_QTY_QUALITY", p.OptimalQualityState()},
        {L"IDS_SERVER_TB_QTY_SPEED", p.SpeedQualityState()},
        {L"IDS_SERVER_TB_QTY_CUSTOM", p.CustomQualityState()}};
    for (int mode = 0; mode < 4; ++mode)
    {
        view.entries.push_back(MenuAction(
            MenuText(qualities[mode].first), true, target,
            [mode](Controller& c) { c.UseQuality(mode); }, MenuMarkOf(qualities[mode].second)));
    }
    view.entries.push_back(MenuAction(MenuText(L"IDS_SERVER_TB_QTY_DIALOG"), true, target,
                                      [](Controller& c) { c.ViewQualityEditCustom(); }));
    view.entries.push_back(MenuAction(
        MenuText(L"IDS_SERVER_TB_BACKGROUND"), true, target,
        [](Controller& c) { c.ViewRemoveWallpaper(); }, MenuMarkOf(p.RemoveWallpaperState())));
    Entry monitors = MenuSubmenu(MenuText(L"IDS_CLIENT_MENU_MONITORS"), true, {});
    monitors.buildSubmenu = [this] { return CreateMonitorMenu(); };
    view.entries.push_back(std::move(monitors));
    view.entries.push_back(MenuAction(MenuText(L"IDS_TB_MONITOR_TOOLTIP"), true, target,
                                      [](Controller& c) { c.ViewNextMonitor(); }));
    Entry resolutions = WithReason(
        MenuSubmenu(MenuText(L"IDS_SCREEN_RESOLUTION"), p.IsScreenResolutionsMenuEnabled(), {}),
        kNoResolutionChange);
    resolutions.buildSubmenu = [this] { return CreateScreenResolutionMenu(); };
    view.entries.push_back(std::move(resolutions));
    view.entries.push_back(MenuToggle(MenuText(L"IDS_SCALE_SCALED"), true, p.ScaledScalingState(),
                                      properties, &Properties::SetScaledScalingState));
    const auto shown = target.lock();
    view.entries.push_back(MenuAction(
        MenuText(kFullScreenEntry), true, target, [](Controller& c) { c.ToggleFullScreen(); },
        shown && shown->IsFullScreen() ? klplatform::WindowMenuEntry::Mark::On
                                       : klplatform::WindowMenuEntry::Mark::Off));
    view.entries.push_back(MenuToggle(MenuText(L"IDS_CLIENT_MENU_SHOW_CURSOR"), true,
                                      p.ShowRemoteCursorState(), properties,
                                      &Properties::SetShowRemoteCursorState));
    view.entries.push_back(WithReason(
        MenuToggle(MenuText(L"IDS_CLIENT_MENU_SINGLE_WINDOW"), p.IsSingleWindowSelectionEnabled(),
                   p.ShowSingleWindowState(), properties, &Properties::SetShowSingleWindowState),
        kSingleWindowShown));
    view.entries.push_back(WithReason(
        MenuToggle(MenuText(L"IDS_CLIENT_MENU_WHOLE_DESKTOP"), p.IsWholeDesktopSelectionEnabled(),
                   p.ShowWholeDesktopState(), properties, &Properties::SetShowWholeDesktopState),
        kWholeDesktopShown));
    view.entries.push_back(MenuAction(MenuText(L"IDS_CLIENT_MENU_REFRESH"), true, target,
                                      [](Controller& c) { c.ViewRefresh(); }));
    return view;
}

klplatform::WindowMenu ClientWindowToolbarMenuController::BuildAudioVideoMenu() const
{
    const Properties& p = *m_properties;
    const std::weak_ptr<Properties> properties = m_properties;
    const auto target = m_windowController;
    klplatform::WindowMenu audioVideo{MenuText(kAudioVideoMenu), {}};
    audioVideo.entries.push_back(MenuAction(MenuText(L"IDS_WIDGET_CHAT_TITLE"), true, target,
                                            [](Controller& c) { c.AvChat(); }));
    audioVideo.entries.push_back(MenuAction(MenuText(L"IDS_WIDGET_AUDIO_TITLE"), true, target,
                                            [](Controller& c) { c.AvAudioConference(); }));
    audioVideo.entries.push_back(MenuAction(MenuText(L"IDS_WIDGET_VIDEO_TITLE"), true, target,
                                            [](Controller& c) { c.AvVideo(); }));
    Entry whiteboard =
        MenuAction(MenuText(L"IDS_WIDGET_WHITEBOARD_TITLE"), p.IsWhiteboardRemoteControlEnabled(),
                   target, [](Controller& c) { c.AvWhiteboard(); });
    if (!whiteboard.enabled)
    {
        whiteboard.unavailable = MenuText(kNoWhiteboard);
    }
    audioVideo.entries.push_back(std::move(whiteboard));
    Entry computerSound =
        MenuToggle(MenuText(L"IDS_CLIENT_MENU_COMPUTER_SOUND"), p.IsRemoteAudioEnabled(),
                   p.RemoteAudioState(), properties, &Properties::SetRemoteAudioState);
    if (!computerSound.enabled)
    {
        computerSound.unavailable = MenuText(kNoComputerSound);
    }
    audioVideo.entries.push_back(std::move(computerSound));
    audioVideo.entries.push_back(MenuRecording(L"IDS_SERVER_SESSIONRECORD_START", target, 1));
    audioVideo.entries.push_back(MenuRecording(L"IDS_SERVER_SESSIONRECORD_PAUSE", target, 2));
    audioVideo.entries.push_back(MenuRecording(L"IDS_SERVER_SESSIONRECORD_STOP", target, 3));
    return audioVideo;
}

klplatform::WindowMenu ClientWindowToolbarMenuController::BuildExtrasMenu() const
{
    const Properties& p = *m_properties;
    const auto target = m_windowController;
    klplatform::WindowMenu extras{MenuText(kExtrasMenu), {}};
    extras.entries.push_back(MenuAction(MenuText(L"IDS_CLIENT_MENU_CONNECTION_INFO"), true, target,
                                        [](Controller& c) { c.ExtrasConnectionInfo(); }));
    extras.entries.push_back(
        WithReason(MenuAction(MenuText(L"IDS_CLIENT_MENU_REMOTE_UPDATE"), p.IsRemoteUpdateEnabled(),
                              target, [](Controller& c) { c.ExtrasRemoteUpdate(); }),
                   p.IsRemoteControlAccessAllowed() ? kNoRemoteUpdate : kNoRemoteControlAccess));
    return extras;
}

klplatform::WindowMenu ClientWindowToolbarMenuController::BuildFileMenu() const
{
    const Properties& p = *m_properties;
    const auto target = m_windowController;
    klplatform::WindowMenu files{MenuText(kFileMenu), {}};
    files.entries.push_back(
        WithReason(MenuAction(MenuText(L"IDS_FTRANS"), !p.IsFiletransferHidden(), target,
                              [](Controller& c) { c.FileTransfer(); }),
                   kNoFileTransfer));
    files.entries.push_back(MenuAction(MenuText(L"IDS_CLIENT_MENU_FILE_BOX"), true, target,
                                       [](Controller& c) { c.FileShare(); }));
    return files;
}

klplatform::WindowMenu ClientWindowToolbarMenuController::BuildWindowsEventsMenu() const
{
    const Properties& p = *m_properties;
    const auto target = m_windowController;
    klplatform::WindowMenu events{MenuText(kWindowsEventsMenu), {}};
    const bool anyEvent = p.IsWinEventUIEnabled();
    const std::tuple<const wchar_t*, bool, std::uint32_t> eventEntries[] = {
        {L"IDS_CLIENT_MENU_WINUI_START_MENU", p.IsWinEventUIStartmenuCenterEnabled(),
         kMenuStartMenuEvent},
        {L"IDS_CLIENT_MENU_WINUI_APP_BAR", p.IsWinEventUIAppsbarEnabled(), kMenuAppsBarEvent},
        {L"IDS_CLIENT_MENU_WINUI_CHARM_BAR", p.IsWinEventUICharmbarEnabled(), kMenuCharmBarEvent},
        {L"IDS_CLIENT_MENU_WINUI_SWITCH_APPS", p.IsWinEventUISwitchappEnabled(),
         kMenuSwitchAppEvent},
        {L"IDS_CLIENT_MENU_WINUI_SNAP", p.IsWinEventUISnapEnabled(), kMenuSnapEvent},
        {L"IDS_CLIENT_MENU_WINUI_MOVE_MENU", p.IsWinEventUIMoveMenuEnabled(), kMenuMoveMenuEvent},
    };
    for (const auto& [title, enabled, event] : eventEntries)
    {
        const std::uint32_t number = event;
        events.entries.push_back(
            WithReason(MenuAction(MenuText(title), anyEvent && enabled, target,
                                  [number](Controller& c) { c.WinUIEvent(number); }),
                       anyEvent ? kNoWindowsEvent : kNoWindowsEvents));
    }
    return events;
}

std::optional<std::vector<klplatform::WindowMenu>> ClientWindowToolbarMenuController::ChangedMenus()
{
    std::vector<klplatform::WindowMenu> menus = BuildMenus();
    // Compared with what the monitors and resolutions submenus list now, as
    // the window holds them between their openings.
    klplatform::RebuildDynamicSubmenus(menus);
    std::lock_guard<std::mutex> lock(m_menusMutex);
    const bool first = m_built.size() != menus.size();
    bool changed = false;
    for (std::size_t index = 0; index < menus.size(); ++index)
    {
        if (first || m_built[index].title != menus[index].title ||
            !klplatform::ShowSameEntries(m_built[index].entries, menus[index].entries))
        {
            UpdateToolbarMenu(menus[index]);
            changed = true;
        }
    }
    if (!changed)
    {
        return std::nullopt;
    }
    m_built = menus;
    return menus;
}

std::vector<klplatform::WindowMenu> ClientWindowToolbarMenuController::BuildMenus() const
{
    return {BuildActionsMenu(), BuildViewMenu(), BuildAudioVideoMenu(),
            BuildExtrasMenu(),  BuildFileMenu(), BuildWindowsEventsMenu()};
}

}  // namespace klgui
