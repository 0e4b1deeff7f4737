#include "gui/client/window/toolbar/ClientWindowToolbarMenuController.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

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
    return klhelper::WStringToUtf8(TranslateStringID(id));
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
constexpr const char* kNoOutgoingRecorder = "this version cannot record outgoing sessions yet";

Entry MenuRecording(const std::string& title, const std::weak_ptr<ClientWindowController>& target,
                    int request)
{
    Entry entry = MenuAction(title, true, target,
                             [request](ClientWindowController& c) { c.SessionRecorder(request); });
    entry.unavailable = kNoOutgoingRecorder;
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
constexpr const char* kNoRemoteControlAccess =
    "the partner's access control allows no remote control";
constexpr const char* kNoKeyCombination =
    "the partner's computer does not take this key combination";
constexpr const char* kNoRemoteRestart = "the partner's computer cannot be restarted from here";
constexpr const char* kNoRemoteLogOff = "the partner's computer cannot log off its user from here";
constexpr const char* kNoSafeRestart =
    "the partner's computer cannot restart in safe mode from here";
constexpr const char* kNoRemoteLock = "the partner's computer cannot be locked from here";
constexpr const char* kNoLockAtEnd =
    "the partner's computer cannot lock itself at the session's end";
constexpr const char* kNoSwitchSides =
    "the partner's access control does not allow switching sides";
constexpr const char* kNoInputDisabling =
    "the partner's computer or its access control does not let its input be disabled";
constexpr const char* kInputNotDisabled = "only while the partner's input is disabled";
constexpr const char* kMacKeyCombinations = "a Mac partner always gets the key combinations";
constexpr const char* kNoResolutionChange =
    "the partner's screen resolution cannot be changed from here";
constexpr const char* kSingleWindowShown = "a single window is shown already";
constexpr const char* kWholeDesktopShown = "the whole desktop is shown already";
constexpr const char* kNoRemoteUpdate = "the partner's program cannot be updated from here";
constexpr const char* kNoFileTransfer = "this session offers no file transfer";
constexpr const char* kNoWindowsEvents = "only a partner on Windows 8 or later takes these events";
constexpr const char* kNoWindowsEvent = "the partner's Windows does not take this event";
constexpr const char* kOneMonitor = "the partner's computer shows a single monitor";

// The entry with its reason when it is disabled.
Entry WithReason(Entry entry, const char* reason)
{
    if (!entry.enabled)
    {
        entry.disabledReason = reason;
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

ClientWindowToolbarMenuController::ClientWindowToolbarMenuController(
    const std::shared_ptr<ClientWindowMediator>& mediator,
    const std::weak_ptr<ClientWindowController>& windowController)
    : m_mediator(mediator),
      m_windowController(windowController),
      m_properties(ClientWindowToolbarMenuProperties::Create(mediator))
{
    for (const char* title :
         {kActionsMenu, kViewMenu, kAudioVideoMenu, kExtrasMenu, kFileMenu, kWindowsEventsMenu})
    {
        auto menu = std::make_shared<klplatform::HeadlessMenu>();
        menu->title = title;
        m_toolbarMenus.emplace_back(title, std::move(menu));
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

void ClientWindowToolbarMenuController::UpdateToolbarMenus(
    const std::vector<klplatform::WindowMenu>& menus)
{
    // The session's thread (while the window is set up) and the main thread
    // (when a partner value changes) both rebuild the menus: one at a time.
    std::lock_guard<std::mutex> lock(m_toolbarMenusMutex);
    for (const klplatform::WindowMenu& menu : menus)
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
    const std::string lockTitle = "Lock at session end";
    klplatform::WindowMenu actions{kActionsMenu, {}};
    const bool controls = p.IsRemoteControlAccessAllowed();
    actions.entries.push_back(WithReason(MenuAction(ctrlAltDel, p.IsCtrlAltDeleteAllowed(), target,
                                                    [](Controller& c) { c.ActionsCAD(); }),
                                         controls ? kNoKeyCombination : kNoRemoteControlAccess));
    actions.entries.push_back(WithReason(
        MenuSubmenu(
            "Reboot", p.IsRemoteRebootMenuEnabled(),
            {WithReason(MenuAction("Log off", p.IsRemoteLogOffEnabled(), target,
                                   [](Controller& c) { c.ActionsRebootLogoff(); }),
                        kNoRemoteLogOff),
             WithReason(MenuAction("Reboot", p.IsRemoteRebootEnabled(), target,
                                   [](Controller& c) { c.ActionsRebootReboot(); }),
                        kNoRemoteRestart),
             WithReason(MenuAction("Reboot in safe mode", p.IsRemoteSafeRebootEnabled(), target,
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
        MenuSubmenu(
            "Lock", p.IsLockMenuEnabled(),
            {WithReason(MenuAction("Lock now", p.IsLockWorkstationEnabled(), target,
                                   [](Controller& c) { c.ActionsLockWorkstation("Lock now"); }),
                        kNoRemoteLock),
             std::move(lockAtEnd)}),
        kNoRemoteLock));
    actions.entries.push_back(
        WithReason(MenuAction("Switch sides with partner", p.IsChangeDirectionAllowed(), target,
                              [](Controller& c) { c.ActionsSwitchSides(); }),
                   kNoSwitchSides));
    const bool inputDisabling = p.IsDisableRemoteInputEnabled();
    actions.entries.push_back(
        WithReason(MenuToggle("Disable remote input", inputDisabling, p.DisableRemoteInputState(),
                              properties, &Properties::SetDisableRemoteInputState),
                   kNoInputDisabling));
    actions.entries.push_back(WithReason(
        MenuToggle("Show black screen", p.IsShowBlackScreenEnabled(), p.ShowBlackScreenState(),
                   properties, &Properties::SetShowBlackScreenState),
        inputDisabling ? kInputNotDisabled : kNoInputDisabling));
    actions.entries.push_back(
        WithReason(MenuToggle("Send key combinations", p.IsSendKeyCombinationsEnabled(),
                              p.SendKeyCombinationsState(), properties,
                              &Properties::SetSendKeyCombinationsState),
                   kMacKeyCombinations));
    return actions;
}

klplatform::WindowMenu ClientWindowToolbarMenuController::BuildViewMenu() const
{
    const Properties& p = *m_properties;
    const std::weak_ptr<Properties> properties = m_properties;
    const auto target = m_windowController;
    klplatform::WindowMenu view{kViewMenu, {}};
    const std::pair<const char*, int> qualities[] = {{"Automatic quality", p.AutoQualityState()},
                                                     {"Optimise quality", p.OptimalQualityState()},
                                                     {"Optimise speed", p.SpeedQualityState()},
                                                     {"Custom settings", p.CustomQualityState()}};
    for (int mode = 0; mode < 4; ++mode)
    {
        view.entries.push_back(MenuAction(
            qualities[mode].first, true, target, [mode](Controller& c) { c.UseQuality(mode); },
            MenuMarkOf(qualities[mode].second)));
    }
    view.entries.push_back(MenuAction("Edit custom settings...", true, target,
                                      [](Controller& c) { c.ViewQualityEditCustom(); }));
    view.entries.push_back(MenuAction(
        "Remove wallpaper", true, target, [](Controller& c) { c.ViewRemoveWallpaper(); },
        MenuMarkOf(p.RemoveWallpaperState())));
    Entry monitors = MenuSubmenu("Monitors", true, {});
    monitors.buildSubmenu = [this] { return CreateMonitorMenu(); };
    view.entries.push_back(std::move(monitors));
    view.entries.push_back(
        MenuAction("Next monitor", true, target, [](Controller& c) { c.ViewNextMonitor(); }));
    Entry resolutions =
        WithReason(MenuSubmenu("Screen resolution", p.IsScreenResolutionsMenuEnabled(), {}),
                   kNoResolutionChange);
    resolutions.buildSubmenu = [this] { return CreateScreenResolutionMenu(); };
    view.entries.push_back(std::move(resolutions));
    view.entries.push_back(MenuToggle("Scaled", true, p.ScaledScalingState(), properties,
                                      &Properties::SetScaledScalingState));
    const auto shown = target.lock();
    view.entries.push_back(MenuAction(
        kFullScreenEntry, true, target, [](Controller& c) { c.ToggleFullScreen(); },
        shown && shown->IsFullScreen() ? klplatform::WindowMenuEntry::Mark::On
                                       : klplatform::WindowMenuEntry::Mark::Off));
    view.entries.push_back(MenuToggle("Show remote cursor", true, p.ShowRemoteCursorState(),
                                      properties, &Properties::SetShowRemoteCursorState));
    view.entries.push_back(WithReason(
        MenuToggle("Show single window", p.IsSingleWindowSelectionEnabled(),
                   p.ShowSingleWindowState(), properties, &Properties::SetShowSingleWindowState),
        kSingleWindowShown));
    view.entries.push_back(WithReason(
        MenuToggle("Show whole desktop", p.IsWholeDesktopSelectionEnabled(),
                   p.ShowWholeDesktopState(), properties, &Properties::SetShowWholeDesktopState),
        kWholeDesktopShown));
    view.entries.push_back(
        MenuAction("Refresh", true, target, [](Controller& c) { c.ViewRefresh(); }));
    return view;
}

klplatform::WindowMenu ClientWindowToolbarMenuController::BuildAudioVideoMenu() const
{
    const Properties& p = *m_properties;
    const std::weak_ptr<Properties> properties = m_properties;
    const auto target = m_windowController;
    klplatform::WindowMenu audioVideo{kAudioVideoMenu, {}};
    audioVideo.entries.push_back(
        MenuAction("Chat", true, target, [](Controller& c) { c.AvChat(); }));
    audioVideo.entries.push_back(
        MenuAction("Audio conference", true, target, [](Controller& c) { c.AvAudioConference(); }));
    audioVideo.entries.push_back(
        MenuAction("Video", true, target, [](Controller& c) { c.AvVideo(); }));
    Entry whiteboard = MenuAction("Whiteboard", p.IsWhiteboardRemoteControlEnabled(), target,
                                  [](Controller& c) { c.AvWhiteboard(); });
    if (!whiteboard.enabled)
    {
        // Said by the partner's connection information: only some editions
        // let the supporter draw over the screen they show.
        whiteboard.unavailable = "the partner does not offer the whiteboard in remote control";
    }
    audioVideo.entries.push_back(std::move(whiteboard));
    Entry computerSound =
        MenuToggle("Computer sound", p.IsRemoteAudioEnabled(), p.RemoteAudioState(), properties,
                   &Properties::SetRemoteAudioState);
    if (!computerSound.enabled)
    {
        // Said by the partner's connection information, or refused by its
        // access control.
        computerSound.unavailable = "the partner does not send its computer's sound";
    }
    audioVideo.entries.push_back(std::move(computerSound));
    audioVideo.entries.push_back(MenuRecording("Start recording", target, 1));
    audioVideo.entries.push_back(MenuRecording("Pause recording", target, 2));
    audioVideo.entries.push_back(MenuRecording("Stop recording", target, 3));
    return audioVideo;
}

klplatform::WindowMenu ClientWindowToolbarMenuController::BuildExtrasMenu() const
{
    const Properties& p = *m_properties;
    const auto target = m_windowController;
    klplatform::WindowMenu extras{kExtrasMenu, {}};
    extras.entries.push_back(MenuAction("Connection information", true, target,
                                        [](Controller& c) { c.ExtrasConnectionInfo(); }));
    extras.entries.push_back(
        WithReason(MenuAction("Remote update", p.IsRemoteUpdateEnabled(), target,
                              [](Controller& c) { c.ExtrasRemoteUpdate(); }),
                   p.IsRemoteControlAccessAllowed() ? kNoRemoteUpdate : kNoRemoteControlAccess));
    return extras;
}

klplatform::WindowMenu ClientWindowToolbarMenuController::BuildFileMenu() const
{
    const Properties& p = *m_properties;
    const auto target = m_windowController;
    klplatform::WindowMenu files{kFileMenu, {}};
    files.entries.push_back(
        WithReason(MenuAction(MenuText(L"IDS_FTRANS"), !p.IsFiletransferHidden(), target,
                              [](Controller& c) { c.FileTransfer(); }),
                   kNoFileTransfer));
    files.entries.push_back(
        MenuAction("File box", true, target, [](Controller& c) { c.FileShare(); }));
    return files;
}

klplatform::WindowMenu ClientWindowToolbarMenuController::BuildWindowsEventsMenu() const
{
    const Properties& p = *m_properties;
    const auto target = m_windowController;
    klplatform::WindowMenu events{kWindowsEventsMenu, {}};
    const bool anyEvent = p.IsWinEventUIEnabled();
    const std::tuple<const char*, bool, std::uint32_t> eventEntries[] = {
        {"Start menu", p.IsWinEventUIStartmenuCenterEnabled(), kMenuStartMenuEvent},
        {"App bar", p.IsWinEventUIAppsbarEnabled(), kMenuAppsBarEvent},
        {"Charm bar", p.IsWinEventUICharmbarEnabled(), kMenuCharmBarEvent},
        {"Switch apps", p.IsWinEventUISwitchappEnabled(), kMenuSwitchAppEvent},
        {"Snap", p.IsWinEventUISnapEnabled(), kMenuSnapEvent},
        {"Move menu", p.IsWinEventUIMoveMenuEnabled(), kMenuMoveMenuEvent},
    };
    for (const auto& [title, enabled, event] : eventEntries)
    {
        const std::uint32_t number = event;
        events.entries.push_back(
            WithReason(MenuAction(title, anyEvent && enabled, target,
                                  [number](Controller& c) { c.WinUIEvent(number); }),
                       anyEvent ? kNoWindowsEvent : kNoWindowsEvents));
    }
    return events;
}

std::vector<klplatform::WindowMenu> ClientWindowToolbarMenuController::BuildMenus() const
{
    return {BuildActionsMenu(), BuildViewMenu(), BuildAudioVideoMenu(),
            BuildExtrasMenu(),  BuildFileMenu(), BuildWindowsEventsMenu()};
}

}  // namespace klgui
