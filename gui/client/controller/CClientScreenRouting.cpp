// The remote screens of the controller: their list and tabs, the routing of
// the partner's display and screen commands by stream ID, the session-wide
// display parameters and the key access shared by the remote screens.
#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "app/observers/CActivityObserver.h"
#include "codec/keyboard/KeyCommandBridge.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/net/DataStream.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ObservableValue.h"
#include "gui/client/panel/ClientControlOSX.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/window/ClientWindowBase.h"
#include "gui/client/window/tabs/ClientTabBase.h"
#include "network/meeting/MeetingCommands.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/connect/CConnectParam.h"
#include "session/connect/CConnectionSettings.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/RCAccessControl.h"

namespace klgui
{

// State shared by the controller's screen code, which is reached by command routing, stream
// changes and the tabs. The list and the whiteboard pointer each have their own mutex; the flags
// and numbers are atomics, so they can be read without either lock.
struct CClient::ScreenRouting
{
    // Taken shared for lookups and exclusively for adding, erasing or swapping out screens. It is
    // not recursive, so the lock has to be released before calling anything that takes it again,
    // such as CreateRemoteDesktop or CloseRemoteDesktop.
    mutable std::shared_mutex mutex;
    std::vector<std::shared_ptr<CRemoteDesktop>> desktops;  // under mutex

    // Starts at 1, which ReceivedDisplayParameters turns into 0 when display parameters arrive
    // outside playback. New tabs take whatever value is stored here.
    std::atomic<int> tabDisplayMode{1};
    std::atomic<bool> displayParametersSeen{false};
    std::atomic<bool> firstScreenUpdateSeen{false};
    // Set by an atomic exchange, so the multi-monitor notice appears at most once per controller
    // even if display parameters arrive repeatedly.
    std::atomic<bool> multiMonitorNoticeShown{false};
    // Is never 0: it begins at 32 and returns to 32 when a command brings no usable depth.
    std::atomic<std::uint32_t> colorDepth{32};
    ObservableValue<bool> usingSingleWindow{false};
    ObservableValue<std::int32_t> countOfMonitors{0};
    ObservableValue<bool> selectingSingleWindow{false};

    std::mutex whiteboardMutex;
    std::shared_ptr<CRenderCommandGenerator> whiteboardStrokes;  // under whiteboardMutex

    // Guards the single construction of keyAccess; after that the pointer is not replaced, which
    // is why GetKeyCommandAccess can return it by reference.
    std::once_flag keyAccessMade;
    std::shared_ptr<klshared::KeyCommandAccess> keyAccess;
};

namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

constexpr std::uint32_t kScreenRemoteControlMode = 1;
constexpr std::uint32_t kScreenPlaybackMode = 7;
constexpr std::uint32_t kScreenMeetingMode = 9;
constexpr std::uint32_t kScreenRemoteSupportMode = 10;
constexpr std::uint32_t kScreenStreamType = 2;
constexpr std::uint8_t kTypeScreenData = 2;
constexpr std::uint8_t kTypeKeyCommand = 8;
constexpr std::uint8_t kParamFirstUpdateData = 6;
namespace displayparam = klshared::remotescreen::display;
namespace meetingcommand = klnetwork::meetingcommand;
// Read before the multi-monitor notice is built and also given to the box as its suppression key.
// Both uses must keep the same string, or a stored "don't show again" would not be found.
constexpr wchar_t kMonitorSwitchDontShow[] = L"MsgBoxDontShow\\MonitorSwitch";

// Yields 0 without connection parameters. That equals none of the mode constants above, so
// ScreenCommandsPass then refuses screen commands.
std::uint32_t ModeOf(const std::shared_ptr<klshared::CConnectParam>& param)
{
    return param ? param->GetConnectionMode() : 0;
}

boost::posix_time::time_duration ScreenPhaseDuration(std::int64_t microseconds)
{
    return boost::posix_time::microseconds(microseconds);
}

// This computer's incoming access control; no remote control at all
// without settings to read it from.
klclientbase::RCAccessControl IncomingAccessControl()
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return klclientbase::RCAccessControl(klclientbase::RCAccessControl::kDenyAllProfile);
    }
    return klclientbase::RCAccessControlSettings::Load(
        klclientbase::RCAccessControlSettings::Server, settings.get());
}

// The wire's u32 is read as a signed count, as the partner means it: 0 and
// what reads as negative (UINT32_MAX is -1) are one monitor.
std::int32_t PartnerMonitorCount(std::uint32_t sent)
{
    const auto count = static_cast<std::int32_t>(sent);
    if (count <= 0)
    {
        return 1;
    }
    // The upper bound is applied after the sign check, so the result always lies between 1 and
    // kMaxCountOfMonitors. For example, 0x80000000 reads as a negative number and has already
    // become 1 above, without reaching this warning.
    if (count > CClient::kMaxCountOfMonitors)
    {
        klhelper::Log(klhelper::LogFormat(L"Client: the partner's %1% monitors are more than can "
                                          L"be shown; taken as %2%") %
                          count % CClient::kMaxCountOfMonitors,
                      klhelper::LogLevelWarning);
        return CClient::kMaxCountOfMonitors;
    }
    return count;
}

}  // namespace

// Creates the state here because ScreenRouting is defined in this source file. The shared_ptr
// remembers how to destroy it, so a holder does not need the full definition.
std::shared_ptr<CClient::ScreenRouting> CClient::MakeScreenRouting()
{
    return std::make_shared<ScreenRouting>();
}

ObservableValue<bool>& CClient::usingSingleWindow()
{
    return m_screens->usingSingleWindow;
}

ObservableValue<std::int32_t>& CClient::countOfMonitors()
{
    return m_screens->countOfMonitors;
}

ObservableValue<bool>& CClient::selectingSingleWindow()
{
    return m_screens->selectingSingleWindow;
}

bool CClient::IsSelectingSingleWindow() const
{
    return m_screens->selectingSingleWindow.Get();
}

void CClient::SetSelectingSingleWindow()
{
    m_screens->selectingSingleWindow.Set(true);
}

// Replaces the generator under its own mutex, so that installing one never waits for the list of
// screens. A null pointer clears it.
void CClient::SetWhiteboardStrokeGenerator(std::shared_ptr<CRenderCommandGenerator> generator)
{
    std::lock_guard<std::mutex> lock(m_screens->whiteboardMutex);
    m_screens->whiteboardStrokes = std::move(generator);
}

// Returns a copy made under the lock. The caller's copy keeps the generator alive even if another
// thread replaces it right afterwards.
std::shared_ptr<CRenderCommandGenerator> CClient::GetWhiteboardStrokeGenerator() const
{
    std::lock_guard<std::mutex> lock(m_screens->whiteboardMutex);
    return m_screens->whiteboardStrokes;
}

std::uint32_t CClient::GetPartnerColorDepth() const
{
    return m_screens->colorDepth;
}

// Builds the access object on the first call and returns that same object afterwards. The
// connection mode is looked at only during this first call, so a controller asked before its
// connection parameters are set gets no meeting query.
const std::shared_ptr<klshared::KeyCommandAccess>& CClient::GetKeyCommandAccess() const
{
    std::call_once(
        m_screens->keyAccessMade,
        [this]
        {
            // The access object is owned by this controller's own state, so a strong reference
            // captured in its callbacks would form a cycle and keep the controller alive forever.
            // Each callback locks the weak one and copes with null.
            const std::weak_ptr<CServerClientBaseGUI> weak = GetSelfReference();
            const auto controller = [weak]
            { return std::static_pointer_cast<CClient>(weak.lock()); };
            // Stays empty outside meeting mode, so the access object receives no per-participant
            // query there.
            klshared::PartnerRemoteControlAccess::MeetingControlQuery meetingControl;
            if (ModeOf(GetConnectParam()) == kScreenMeetingMode)
            {
                meetingControl = [controller](const ParticipantIdentifier& sender)
                {
                    const auto self = controller();
                    const auto manager = self ? self->GetParticipantManager() : nullptr;
                    // Without a controller or a participant manager the answer is false, so a
                    // sender gains no control while the session is being torn down.
                    return manager && manager->CanControlThisComputer(sender);
                };
            }
            m_screens->keyAccess = std::make_shared<klshared::PartnerRemoteControlAccess>(
                [controller]() -> std::optional<ParticipantIdentifier>
                {
                    const auto self = controller();
                    if (!self)
                    {
                        return std::nullopt;
                    }
                    // An unset partner is reported as nullopt and not as the invalid identifier,
                    // so that it cannot be compared with a sender as if it were a real
                    // participant.
                    const ParticipantIdentifier partner = self->GetParticipantIdentifier();
                    if (partner == klhelper::InvalidParticipantIdentifier)
                    {
                        return std::nullopt;
                    }
                    return partner;
                },
                &IncomingAccessControl, std::move(meetingControl));
        });
    return m_screens->keyAccess;
}

// Applies a display parameters command to the whole session: activity tracking, colour depth,
// monitor count, notice, quality and tab mode. ToScreens calls it before the command goes to a
// screen, so the screen already finds the new values in the controller.
void CClient::ReceivedDisplayParameters(const BCommand& command)
{
    const auto connectParam = GetConnectParam();
    const std::uint32_t mode = ModeOf(connectParam);
    if (!m_screens->displayParametersSeen)
    {
        if (const auto observer = GetActivityObserver())
        {
            // Set only when an observer exists. A command that arrives without one leaves the step
            // open, and a later command can still finish this activity and start the next.
            m_screens->displayParametersSeen = true;
            observer->FinishActivity(kActivityDisplayParameters);
            // The duration is given in microseconds, so 5000000 is five seconds.
            observer->StartActivity(kActivityFirstScreenUpdate, nullptr,
                                    ScreenPhaseDuration(5000000));
        }
    }

    const auto depth = command.GetParamUInt(displayparam::kParamPartnerDepth);
    // Both halves of the pair must be non-zero for the sent depth to count. A result of (1, 16)
    // stores 16, while (1, 0) or (0, 16) stores 32.
    m_screens->colorDepth = depth.first != 0 && depth.second != 0 ? depth.second : 32;
    m_screens->usingSingleWindow.Set(command.GetParamBool(displayparam::kParamSingleWindow).second);
    m_screens->countOfMonitors.Set(
        PartnerMonitorCount(command.GetParamUInt(displayparam::kParamMonitorCount).second));

    // The exchange stands last in the condition on purpose: it runs only if all the other tests
    // pass. A first command with one monitor therefore does not use up the notice, and a later one
    // with two can still show it.
    const auto settings = klshared::GetUserSettings();
    if (m_screens->countOfMonitors.Get() >= 2 && settings &&
        !settings->GetBool(kMonitorSwitchDontShow) && mode != kScreenPlaybackMode &&
        mode != kScreenMeetingMode && !m_screens->multiMonitorNoticeShown.exchange(true))
    {
        // Not one of the session's boxes: the notice may stay after the
        // session ended.
        auto box = klshared::CIPCMessageBox::Create(
            L"IDS_INFORMATION", L"IDS_MULTI_MONITOR_INFORMATION_TEXT", 0, 0, 0, 0, 0, 0);
        box->SetButton1ID(L"IDS_OK", nullptr);
        box->SetSuppressionKey(kMonitorSwitchDontShow);
        box->SetSuppressionButton(L"IDS_DONT_SHOW_AGAIN", false);
        box->Show();
    }

    // The command is read into a copy of the current settings, which is then stored as a whole, so
    // the command is applied on top of what is already in force.
    klshared::TQualitySettingsStruct quality = GetQualitySettings();
    quality.ReadFromDisplayCommand(command);
    SetQualitySettings(quality);

    // Holds for every such command and not just the first: if mode 1 was set again in the
    // meantime, the next display parameters return the tabs to 0. Playback keeps its mode.
    if (m_screens->tabDisplayMode == 1 && mode != kScreenPlaybackMode)
    {
        SetTabDisplayMode(0);
    }
}

// Gives a command without a stream ID the ID of the only screen and writes it into the command as
// well. Returns 0 and leaves the command untouched if there are no screens, several screens, or
// one that has no stream yet.
std::uint32_t CClient::AssignSingleStreamID(BCommand& command)
{
    const auto desktops = GetRemoteDesktops();
    if (desktops.size() != 1 || desktops[0]->GetStreamID() == 0)
    {
        return 0;
    }
    const std::uint32_t streamID = desktops[0]->GetStreamID();
    // Removed before it is added, so that the command does not carry two parameters with this ID.
    command.RemoveParam(klhelper::BCommand::kParamStreamType);
    command.AddParamUInt(klhelper::BCommand::kParamStreamType, streamID);
    return streamID;
}

// Decides whether screen commands may reach the screens at all. Playback needs no live partner and
// always passes; remote control, meeting and remote support also need a known partner identifier;
// other modes are refused.
bool CClient::ScreenCommandsPass() const
{
    const std::uint32_t mode = ModeOf(GetConnectParam());
    if (mode == kScreenPlaybackMode)
    {
        return true;
    }
    return (mode == kScreenRemoteControlMode || mode == kScreenMeetingMode ||
            mode == kScreenRemoteSupportMode) &&
           GetParticipantIdentifier() != klhelper::InvalidParticipantIdentifier;
}

// Entry point for screen commands. Key commands and type 12 carry no routing by stream and go
// through SendToAllRemoteDesktops; everything else is delivered to one screen by stream ID.
void CClient::ToScreens(const std::shared_ptr<BCommand>& command)
{
    switch (command->GetCommandType())
    {
        case kTypeKeyCommand:
        case 12:
            SendToAllRemoteDesktops(command);
            return;
        default:
            break;
    }
    std::uint32_t streamID = command->GetParamUInt(klhelper::BCommand::kParamStreamType).second;
    // Recorded commands may lack the stream ID. In playback the single screen's ID is filled in;
    // in other modes the missing ID is routed with the value read above.
    if (!command->HasParam(klhelper::BCommand::kParamStreamType) &&
        ModeOf(GetConnectParam()) == kScreenPlaybackMode)
    {
        streamID = AssignSingleStreamID(*command);
    }
    const std::uint8_t type = command->GetCommandType();
    const bool displayParameters = type == 1 || type == 26;
    if (displayParameters)
    {
        ReceivedDisplayParameters(*command);
    }
    RouteToRemoteDesktop(command, streamID);
    // The views are refreshed after routing, so that they are redrawn when both the controller and
    // the target screen have processed the parameters.
    if (displayParameters)
    {
        RefreshViews();
    }
}

// Delivers a command to one screen, chosen in this order: the screen with this stream ID, then one
// without a stream or with desktop number 0, then in playback the first in the list. If screens
// hold the streams 5 and 0, a command for 7 goes to the second.
void CClient::RouteToRemoteDesktop(const std::shared_ptr<BCommand>& command, std::uint32_t streamID)
{
    if (!ScreenCommandsPass())
    {
        return;
    }
    // Only screen data with a non-empty first-update parameter ends the waiting phase; other
    // commands leave the flag alone.
    if (!m_screens->firstScreenUpdateSeen && command->GetCommandType() == kTypeScreenData &&
        command->GetParam(kParamFirstUpdateData).Length() != 0)
    {
        m_screens->firstScreenUpdateSeen = true;
        if (const auto observer = GetActivityObserver())
        {
            observer->FinishActivity(kActivityFirstScreenUpdate);
        }
    }
    const bool playback = ModeOf(GetConnectParam()) == kScreenPlaybackMode;
    // Holds its own reference beyond the lock. ReceivedCommand is called after the mutex is
    // released, so a screen may call back into the controller and change the list without a
    // deadlock.
    std::shared_ptr<CRemoteDesktop> target;
    {
        std::shared_lock<std::shared_mutex> lock(m_screens->mutex);
        const auto& desktops = m_screens->desktops;
        auto found =
            std::find_if(desktops.begin(), desktops.end(),
                         [streamID](const auto& each) { return each->GetStreamID() == streamID; });
        if (found == desktops.end())
        {
            found = std::find_if(
                desktops.begin(), desktops.end(),
                [](const auto& each)
                { return each->GetStreamID() == 0 || each->GetRemoteDesktopNumber() == 0; });
        }
        if (found != desktops.end())
        {
            target = *found;
        }
        else if (playback && !desktops.empty())
        {
            target = desktops.front();
            if (streamID != 0)
            {
                // The screen adopts the ID, so the next command of this stream finds it by the
                // first search. An ID of 0 is not written, since it would erase the stream the
                // screen already has.
                target->SetStreamID(streamID);
            }
        }
    }
    if (!target)
    {
        klhelper::Log(
            klhelper::LogFormat(L"Received BCommand for unknown ClientWindow. StreamID: %1%") %
                streamID,
            klhelper::LogLevelWarning);
        return;
    }
    target->ReceivedCommand(command);
}

void CClient::SendToAllRemoteDesktops(const std::shared_ptr<BCommand>& command)
{
    if (!ScreenCommandsPass())
    {
        return;
    }
    // Works on a copy of the list, so no lock is held while the screens handle the command and a
    // screen closed meanwhile stays alive until the loop ends.
    const auto desktops = GetRemoteDesktops();
    if (command->GetCommandType() == kTypeKeyCommand)
    {
        // Every remote screen's keyboard would inject it: one key stroke of
        // the partner must type once, through the screen of its sender.
        if (desktops.empty())
        {
            return;
        }
        const ParticipantIdentifier sender = klhelper::DeserializeParticipantIdentifier(
            command->GetParam(klhelper::BCommand::kParamParticipant));
        // If no screen belongs to the sender, the first one takes the key. With screens owned by A
        // and B, a key from B goes to the second and a key from C to the first.
        const auto own =
            std::find_if(desktops.begin(), desktops.end(),
                         [&sender](const auto& each) { return each->GetOwner() == sender; });
        (own != desktops.end() ? *own : desktops.front())->ReceivedCommand(command);
        return;
    }
    for (const auto& desktop : desktops)
    {
        desktop->ReceivedCommand(command);
    }
}

// Returns a snapshot: the shared pointers keep the screens alive, but screens added or removed
// later do not show in it.
std::vector<std::shared_ptr<CRemoteDesktop>> CClient::GetRemoteDesktops() const
{
    std::shared_lock<std::shared_mutex> lock(m_screens->mutex);
    return m_screens->desktops;
}

// Accepts either a stream ID or a desktop number and returns the first screen in list order that
// matches one of them, or null. The 64-bit parameter holds the full unsigned 32-bit range without
// turning negative.
std::shared_ptr<CRemoteDesktop> CClient::FindRemoteDesktop(std::int64_t number) const
{
    std::shared_lock<std::shared_mutex> lock(m_screens->mutex);
    for (const auto& desktop : m_screens->desktops)
    {
        if (desktop->GetStreamID() == number || desktop->GetRemoteDesktopNumber() == number)
        {
            return desktop;
        }
    }
    return nullptr;
}

// With no screens the result is INT_MAX, so callers must treat that value as "none" and not as a
// monitor.
std::int32_t CClient::GetLowestMonitorShown() const
{
    std::int32_t lowest = INT_MAX;
    for (const auto& desktop : GetRemoteDesktops())
    {
        lowest = std::min(lowest, desktop->GetRemoteDesktopId());
    }
    return lowest;
}

// Makes a screen, lists it and then gives it a tab. The screen is returned and stays listed even
// if no tab could be created, so commands can be routed to it either way.
std::shared_ptr<CRemoteDesktop> CClient::CreateRemoteDesktop(std::uint32_t streamID,
                                                             const ParticipantIdentifier& owner,
                                                             std::uint32_t mode)
{
    const auto self = std::static_pointer_cast<CClient>(GetSelfReference().lock());
    auto desktop = CRemoteDesktop::Create(streamID, owner, self);
    std::size_t index = 0;
    {
        std::unique_lock<std::shared_mutex> lock(m_screens->mutex);
        // Read under the same lock as the insertion, so the logged index is the real position even
        // if two screens are created at once.
        index = m_screens->desktops.size();
        m_screens->desktops.push_back(desktop);
    }
    klhelper::Log(klhelper::LogFormat(L"Client: RemoteDesktop %1% created (rdp-id = %2%)") % index %
                      desktop->GetIdentifier(),
                  klhelper::LogLevelInfo);
    const bool newWindow = mode == kScreenPlaybackMode || mode == kScreenMeetingMode ||
                           klhelper::IsEditionUnattended();
    const auto control = GetOrCreateControl();
    if (const auto tab = CreateTab(desktop, newWindow, mode))
    {
        if (const auto panel = std::dynamic_pointer_cast<ClientControlOSX>(control))
        {
            panel->AddClientTab(tab);
        }
        // Tabs made after a mode change have missed SetTabDisplayMode, so the stored mode is
        // handed over here.
        tab->SetDisplayMode(m_screens->tabDisplayMode);
        if (mode == kScreenMeetingMode || mode == kScreenRemoteSupportMode)
        {
            tab->ShowWindowIfHidden();
        }
    }
    return desktop;
}

// Does nothing if a screen already has this stream ID. With ID 0 it provides the empty
// placeholder, without an owner, that OnStreamChanged later fills.
void CClient::EnsureRemoteDesktop(std::uint32_t streamID, std::uint32_t mode)
{
    {
        std::shared_lock<std::shared_mutex> lock(m_screens->mutex);
        for (const auto& desktop : m_screens->desktops)
        {
            if (desktop->GetStreamID() == streamID)
            {
                return;
            }
        }
    }
    // Called after the block above has released the shared lock, because CreateRemoteDesktop takes
    // the same mutex exclusively and would otherwise wait for itself.
    CreateRemoteDesktop(streamID, klhelper::InvalidParticipantIdentifier, mode);
}

// Links both directions: the tab's panel learns its screen and the screen learns its tab.
// CloseRemoteDesktop relies on the second link to find the tab to close.
std::shared_ptr<ClientTabBase> CClient::CreateTab(
    const std::shared_ptr<CRemoteDesktop>& remoteDesktop, bool newWindow, std::uint32_t mode)
{
    if (!remoteDesktop)
    {
        return nullptr;
    }
    auto tab = AddTab(mode, newWindow);
    if (tab)
    {
        if (const auto panel = tab->GetRemoteDesktopPanel())
        {
            panel->SetRemoteDesktop(remoteDesktop);
        }
        remoteDesktop->SetClientTab(tab);
    }
    return tab;
}

// Uses an existing window unless a new one is asked for, and creates one if none is found. Returns
// null if no window or no tab results; a tab that is made is also registered with the controller.
std::shared_ptr<ClientTabBase> CClient::AddTab(std::uint32_t mode, bool newWindow)
{
    const auto connectParam = GetConnectParam();
    const auto& connectionSettings = connectParam ? connectParam->GetConnectionSettings() : nullptr;
    const std::int32_t windowMode = connectionSettings ? connectionSettings->GetWindowMode() : 0;
    auto window = newWindow ? nullptr : ClientWindowBase::FindWindowForNewSession();
    if (!window)
    {
        window = ClientWindowBase::CreateWindow(windowMode != 0);
    }
    // Only the modes 0 and 2 are written back to the user settings; a window mode of 1 applies to
    // this session and leaves the stored value as it was.
    if (windowMode == 0 || windowMode == 2)
    {
        if (const auto settings = klshared::GetUserSettings())
        {
            settings->SetProperty(klshared::UserSettingsKeys::ClientWindow_Mode,
                                  klhelper::PropertyValue(windowMode), false,
                                  klhelper::ChangedByLogic);
        }
    }
    if (!window)
    {
        return nullptr;
    }
    const std::weak_ptr<CClient> self =
        std::static_pointer_cast<CClient>(GetSelfReference().lock());
    auto tab = window->CreateTab(self, mode);
    if (tab)
    {
        AddClientTab(tab);
    }
    return tab;
}

void CClient::RemoveTab(const std::shared_ptr<ClientTabBase>& tab)
{
    if (const auto panel = std::dynamic_pointer_cast<ClientControlOSX>(GetControl()))
    {
        panel->RemoveClientTab(tab);
    }
    std::unique_lock<std::shared_mutex> lock(m_tabMutex);
    // Compares ownership and not addresses: two pointers match when neither orders before the
    // other. This works without locking the stored references, so a tab whose object is already
    // gone can still be told apart.
    const auto found = std::find_if(m_tabs.begin(), m_tabs.end(),
                                    [&tab](const auto& each)
                                    { return !each.owner_before(tab) && !tab.owner_before(each); });
    if (found != m_tabs.end())
    {
        m_tabs.erase(found);
    }
}

void CClient::SetTabDisplayMode(int mode)
{
    // Stored before the loop, so a tab created while the existing ones are being updated already
    // starts with the new mode.
    m_screens->tabDisplayMode = mode;
    for (const auto& weakTab : GetClientTabs())
    {
        if (const auto tab = weakTab.lock())
        {
            tab->SetDisplayMode(mode);
            if (mode == 1)
            {
                tab->ShowWindowIfHidden();
            }
        }
    }
}

// Records the mode without touching the open tabs; it reaches the tabs created from now on.
// SetTabDisplayMode is the variant that also updates the existing ones.
void CClient::StoreTabDisplayMode(int mode)
{
    m_screens->tabDisplayMode = mode;
}

int CClient::GetTabDisplayMode() const
{
    return m_screens->tabDisplayMode;
}

// Keeps the screens in step with the partner's screen streams. A new stream fills a placeholder or
// gets a new screen; an ended one turns its screen back into a placeholder. Other stream types and
// this participant's own streams are ignored.
void CClient::OnStreamChanged(const klhelper::DataStream& stream, bool subscribed)
{
    const auto manager = GetParticipantManager();
    if (stream.streamType != kScreenStreamType ||
        (manager && stream.source == manager->GetMyParticipantIdentifier()))
    {
        return;
    }
    const std::uint32_t mode = ModeOf(GetConnectParam());
    if (subscribed)
    {
        // A screen with stream ID 0 is waiting for a stream. Reusing it avoids a second tab next
        // to an empty one.
        std::shared_ptr<CRemoteDesktop> placeholder;
        {
            std::shared_lock<std::shared_mutex> lock(m_screens->mutex);
            for (const auto& desktop : m_screens->desktops)
            {
                if (desktop->GetStreamID() == 0)
                {
                    placeholder = desktop;
                    break;
                }
            }
        }
        if (placeholder)
        {
            placeholder->SetStreamID(stream.streamID);
            placeholder->SetOwner(stream.source);
        }
        else
        {
            placeholder = CreateRemoteDesktop(stream.streamID, stream.source, mode);
        }
        klhelper::Log(klhelper::LogFormat(L"RemoteDesktop %1%: StreamID=%2%") %
                          placeholder->GetIdentifier() % stream.streamID,
                      klhelper::LogLevelInfo);
        return;
    }
    // ID 0 is excluded because it marks placeholders; searching for it would find a screen that
    // has no stream to end.
    const auto desktop = stream.streamID == 0 ? nullptr
                                              : [&]
    {
        std::shared_lock<std::shared_mutex> lock(m_screens->mutex);
        for (const auto& each : m_screens->desktops)
        {
            if (each->GetStreamID() == stream.streamID)
            {
                return each;
            }
        }
        return std::shared_ptr<CRemoteDesktop>();
    }();
    if (!desktop)
    {
        return;
    }
    // Cleared before a possible close, so that CloseRemoteDesktop sees ID 0 and sends no
    // unsubscribe command for a stream that has already ended.
    desktop->SetStreamID(0);
    desktop->SetOwner(klhelper::InvalidParticipantIdentifier);
    klhelper::Log(klhelper::LogFormat(L"RemoteDesktop %1%: StreamID=0") % desktop->GetIdentifier(),
                  klhelper::LogLevelInfo);
    if (mode != kScreenRemoteControlMode)
    {
        return;
    }
    // The screen of the lowest monitor stays as the empty placeholder for
    // the next stream.
    const auto desktops = GetRemoteDesktops();
    // With monitors 0 and 1 shown, the end of the stream for 1 closes its screen, while the end of
    // the stream for 0 leaves that screen open and empty.
    const bool lowerShown = std::any_of(
        desktops.begin(), desktops.end(),
        [&desktop](const auto& each)
        { return each != desktop && each->GetRemoteDesktopId() < desktop->GetRemoteDesktopId(); });
    if (lowerShown)
    {
        CloseRemoteDesktop(desktop, false);
    }
}

// Works in two stages. While the screen has a panel, the call only asks its tab to close and
// leaves the list alone; a call that finds no panel removes the screen, unsubscribes its stream
// and ends the session if it was the last.
void CClient::CloseRemoteDesktop(const std::shared_ptr<CRemoteDesktop>& remoteDesktop, bool force)
{
    if (!remoteDesktop)
    {
        return;
    }
    remoteDesktop->LogDecodeStatistics();
    if (remoteDesktop->GetPanel())
    {
        if (const auto tab = remoteDesktop->GetClientTab())
        {
            tab->CloseContent();
            tab->RequestClose(false);
        }
        return;
    }
    bool remain = false;
    {
        std::unique_lock<std::shared_mutex> lock(m_screens->mutex);
        auto& desktops = m_screens->desktops;
        const auto found = std::find(desktops.begin(), desktops.end(), remoteDesktop);
        if (found != desktops.end())
        {
            desktops.erase(found);
        }
        // Determined under the same lock as the removal, so that of two screens closing at the
        // same time only the later one sees an empty list.
        remain = !desktops.empty();
    }
    // A placeholder has ID 0 and therefore nothing to unsubscribe.
    if (const std::uint32_t streamID = remoteDesktop->GetStreamID())
    {
        BCommand unsubscribe(meetingcommand::kSubscribeStream, meetingcommand::kClass, nullptr);
        unsubscribe.AddParamUInt(meetingcommand::kParamStreamId, streamID);
        unsubscribe.AddParamUInt(meetingcommand::kParamResult, 0);
        const std::uint8_t none = 0;
        unsubscribe.AddParam(meetingcommand::subscribestream::kParamSubscribe, &none, 1);
        SendCommand(unsubscribe);
    }
    if (!remain)
    {
        CloseByUser(force || m_forceEnd);
    }
    else
    {
        RefreshViews();
    }
}

void CClient::CloseRemoteDesktops()
{
    std::vector<std::shared_ptr<CRemoteDesktop>> closing;
    {
        std::unique_lock<std::shared_mutex> lock(m_screens->mutex);
        // Swapping empties the shared list in one step, so no command is routed to these screens
        // any more. The closing happens outside the lock because CloseRemoteDesktop takes the
        // mutex itself.
        closing.swap(m_screens->desktops);
    }
    for (const auto& desktop : closing)
    {
        CloseRemoteDesktop(desktop, false);
    }
}

}  // namespace klgui
