/*
 * Turns what the partner and the user's settings say into the hidden, enabled and ticked states of
 * the remote-control window's toolbar and menus. A change of a partner value, the window title,
 * the account or the recorder re-runs the rules it touches and then Publish, which writes the
 * toolbar's values where they differ and calls the states-changed handler. Menu getters are
 * computed on demand from the partner's properties, while the quality, wallpaper, Windows-event
 * and recorder states are cached by the Apply rules, so a rule must run before Publish. Most
 * setters send a request through the mediator and keep no state of their own. A process-wide list
 * of live objects, guarded by its own mutex, lets an account change reach every window.
 */
#include "gui/client/window/toolbar/ClientWindowToolbarMenuProperties.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "gui/client/window/remote/ClientRemoteProperties.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

using Keys = ClientRemoteProperties;

std::mutex& CommentAvailabilityMutex()
{
    // A function-local static is built on first use, so callers in other translation units can use
    // it during their own static initialisation.
    static std::mutex mutex;
    return mutex;
}

// Shared by every window and empty until SetCommentAvailability fills it; access goes through
// CommentAvailabilityMutex.
ClientWindowToolbarMenuProperties::CommentAvailability& TheCommentAvailability()
{
    static ClientWindowToolbarMenuProperties::CommentAvailability availability;
    return availability;
}

// The properties of every window, for the account's announcements.
struct LivePropertiesList
{
    std::mutex mutex;
    // Weak, so that being listed does not keep a closed window's properties alive.
    std::vector<std::weak_ptr<ClientWindowToolbarMenuProperties>> properties;
};

LivePropertiesList& TheLiveProperties()
{
    static LivePropertiesList list;
    return list;
}

void AddLiveProperties(const std::weak_ptr<ClientWindowToolbarMenuProperties>& properties)
{
    LivePropertiesList& list = TheLiveProperties();
    std::lock_guard<std::mutex> lock(list.mutex);
    auto& all = list.properties;
    // Expired entries are dropped at each addition, which keeps the list from growing with every
    // window opened. With three entries of which two have expired, one stays and the list ends up
    // with two.
    all.erase(
        std::remove_if(all.begin(), all.end(), [](const auto& each) { return each.expired(); }),
        all.end());
    all.push_back(properties);
}

// A setting counts as off when the user settings are not available.
bool PropertiesUserDefault(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->GetBool(key);
}

// Callers treat the middle value differently: remote control counts as allowed only at 0, whereas
// file transfer, disabling the input and changing direction are refused only at 2.
constexpr int kPropertiesAccessAllowed = 0;
constexpr int kPropertiesAccessAfterConfirmation = 1;
constexpr int kPropertiesAccessDenied = 2;

// The Windows-interface events the partner accepts, by bit.
constexpr std::int32_t kBitStartMenuCenter = 1;
// The mask is the sum of the accepted events: 24 is 8 + 16, so the charm bar and switching apps
// are on and the rest are off.
constexpr std::int32_t kBitCharmBar = 8;
constexpr std::int32_t kBitSwitchApp = 16;
constexpr std::int32_t kBitSnap = 32;
constexpr std::int32_t kBitMoveMenu = 64;

// Menu states are ints, where 1 means ticked and 0 not ticked.
int PropertiesState(bool on)
{
    return on ? 1 : 0;
}

}  // namespace

// Storing a new predicate does not refresh any window; the comment button changes at the next
// Publish, which AnnounceCommentAvailabilityChanged brings about.
void ClientWindowToolbarMenuProperties::SetCommentAvailability(CommentAvailability availability)
{
    std::lock_guard<std::mutex> lock(CommentAvailabilityMutex());
    TheCommentAvailability() = std::move(availability);
}

void ClientWindowToolbarMenuProperties::AnnounceCommentAvailabilityChanged()
{
    ClientWindowMediator::PostToMainThread(
        []
        {
            // Strong references are collected under the lock and used after it is released.
            // Publishing runs foreign handlers, and one that created another window's properties
            // would lock the same non-recursive mutex again in AddLiveProperties. The references
            // also keep each object alive until its turn.
            std::vector<std::shared_ptr<ClientWindowToolbarMenuProperties>> live;
            {
                LivePropertiesList& list = TheLiveProperties();
                std::lock_guard<std::mutex> lock(list.mutex);
                for (const auto& each : list.properties)
                {
                    if (auto properties = each.lock())
                    {
                        live.push_back(std::move(properties));
                    }
                }
            }
            for (const auto& properties : live)
            {
                properties->AccountStateChanged();
            }
        });
}

// A null mediator is accepted: the partner properties are then null too, and the rules fall back
// to their defaults. The rules run before Publish so that the first published state is already
// complete. The signals are connected in Create, because no weak pointer to the object exists
// during construction.
ClientWindowToolbarMenuProperties::ClientWindowToolbarMenuProperties(
    const std::shared_ptr<ClientWindowMediator>& mediator)
    : m_mediator(mediator),
      m_remoteProperties(mediator ? mediator->GetClientRemoteProperties() : nullptr)
{
    ApplyQualityRule();
    ApplyWallpaperRule();
    ApplyEventsRule();
    ApplyRecorderRule();
    Publish();
}

// Use this rather than the constructor: it also registers the object for account announcements and
// connects it to the partner's and the title's signals.
std::shared_ptr<ClientWindowToolbarMenuProperties> ClientWindowToolbarMenuProperties::Create(
    const std::shared_ptr<ClientWindowMediator>& mediator)
{
    auto properties = std::make_shared<ClientWindowToolbarMenuProperties>(mediator);
    const std::weak_ptr<ClientWindowToolbarMenuProperties> weak = properties;
    AddLiveProperties(weak);
    if (properties->m_remoteProperties)
    {
        // The slot holds a weak pointer. A strong one would form a cycle, since this object owns
        // the partner properties, whose signal owns the slot, and neither would ever be freed.
        properties->m_connections.emplace_back(properties->m_remoteProperties->OnChanged().connect(
            [weak](const std::string& key)
            {
                if (const auto self = weak.lock())
                {
                    self->RemotePropertyChanged(key);
                }
            }));
    }
    if (mediator)
    {
        // No rule depends on the title; Publish alone reads it again through IdLabel.
        properties->m_connections.emplace_back(mediator->ConnectTitleChanged(
            [weak]
            {
                if (const auto self = weak.lock())
                {
                    self->Publish();
                }
            }));
    }
    return properties;
}

ClientWindowToolbarMenuProperties::~ClientWindowToolbarMenuProperties() = default;

// The flag cuts off the toolbar's getters, while m_remoteProperties stays for the menu rules. The
// flag has to be set before Publish, which then empties the label, hides monitors, remote update,
// the control request and the Windows events, and shows file transfer and Ctrl+Alt+Del.
void ClientWindowToolbarMenuProperties::ResetMediator()
{
    m_mediatorReset = true;
    m_mediator.reset();
    Publish();
}

void ClientWindowToolbarMenuProperties::AccountStateChanged()
{
    Publish();
}

// The pointer is borrowed from m_remoteProperties and must not outlive this object. Null means no
// partner or a mediator that has reset, and each toolbar getter picks its own default for that.
const ClientRemoteProperties* ClientWindowToolbarMenuProperties::ToolbarSource() const
{
    return m_mediatorReset ? nullptr : m_remoteProperties.get();
}

bool ClientWindowToolbarMenuProperties::IsCommentHidden() const
{
    CommentAvailability availability;
    {
        // The predicate is copied out and called without the lock, so it may itself call
        // SetCommentAvailability without deadlocking. With no predicate set, the button is hidden.
        std::lock_guard<std::mutex> lock(CommentAvailabilityMutex());
        availability = TheCommentAvailability();
    }
    return !(availability && availability());
}

bool ClientWindowToolbarMenuProperties::IsCtlrAltDelHidden() const
{
    const ClientRemoteProperties* source = ToolbarSource();
    if (!source)
    {
        return false;
    }
    // A user who is logged in with an unlocked session hides the button; a locked session or
    // nobody logged in shows it, unless the partner has disabled the key sequence.
    return source->IsSet(Keys::kRemoteControlAltDeleteDisabled) ||
           (source->IsSet(Keys::kRemoteUserLoggedIn) && !source->IsSet(Keys::kRemoteSessionLocked));
}

bool ClientWindowToolbarMenuProperties::IsFiletransferHidden() const
{
    const ClientRemoteProperties* source = ToolbarSource();
    // Access after confirmation still shows the button, and so does having no source.
    return source && source->FileTransferAccess() == kPropertiesAccessDenied;
}

bool ClientWindowToolbarMenuProperties::IsMonitorsHidden() const
{
    const ClientRemoteProperties* source = ToolbarSource();
    // One monitor leaves nothing to choose, so the button appears from two upwards.
    return !source || source->GetInt(Keys::kCountOfMonitors) < 2;
}

bool ClientWindowToolbarMenuProperties::IsRemoteUpdateHidden() const
{
    const ClientRemoteProperties* source = ToolbarSource();
    return !source || !source->IsSet(Keys::kRemoteUpdateAvailable);
}

bool ClientWindowToolbarMenuProperties::IsRequestRemoteControlHidden() const
{
    const ClientRemoteProperties* source = ToolbarSource();
    // Shown only when control needs confirmation and the partner supports being asked; with access
    // already allowed or denied there is nothing to request.
    return !(source && source->RemoteControlAccess() == kPropertiesAccessAfterConfirmation &&
             source->IsSet(Keys::kRemoteAccessControlSupported));
}

bool ClientWindowToolbarMenuProperties::IsWinUIEventHidden() const
{
    const ClientRemoteProperties* source = ToolbarSource();
    return !source || source->GetInt(Keys::kRemoteWinEventUIControlEvents) == 0;
}

bool ClientWindowToolbarMenuProperties::IsAutolockIndicatorShown() const
{
    // Goes through a menu getter, so unlike most toolbar values here it still follows the
    // partner's properties after a reset.
    return AutoLockWorkstationState() == 1;
}

std::string ClientWindowToolbarMenuProperties::IdLabel() const
{
    const auto mediator = m_mediator.lock();
    return mediator ? mediator->GetTitle() : std::string();
}

// The menu rules read the properties they were given, also after a reset.
bool ClientWindowToolbarMenuProperties::IsRemoteControlAccessAllowed() const
{
    // Strict on purpose of the entries that act at once: access after confirmation counts as not
    // allowed here.
    return m_remoteProperties &&
           m_remoteProperties->RemoteControlAccess() == kPropertiesAccessAllowed;
}

bool ClientWindowToolbarMenuProperties::IsDisableRemoteInputAccessAllowed() const
{
    // Looser than the remote-control check: access after confirmation passes, and missing
    // properties fail.
    return m_remoteProperties &&
           m_remoteProperties->DisableRemoteInputAccess() != kPropertiesAccessDenied;
}

bool ClientWindowToolbarMenuProperties::IsChangeDirectionAllowed() const
{
    return m_remoteProperties &&
           m_remoteProperties->ChangeDirectionAccess() != kPropertiesAccessDenied;
}

namespace
{
// Missing properties read as a flag that is not set, so the getters need no null check of their
// own.
bool PropertiesFlag(const std::shared_ptr<ClientRemoteProperties>& properties, const char* key)
{
    return properties && properties->IsSet(key);
}

std::int32_t PropertiesNumber(const std::shared_ptr<ClientRemoteProperties>& properties,
                              const char* key)
{
    // Missing properties read as 0, the same as a value of 0 sent by the partner.
    return properties ? properties->GetInt(key) : 0;
}
}  // namespace

bool ClientWindowToolbarMenuProperties::IsCtrlAltDeleteAllowed() const
{
    return PropertiesFlag(m_remoteProperties, Keys::kCtrlAltDeleteSupported) &&
           IsRemoteControlAccessAllowed();
}

std::wstring ClientWindowToolbarMenuProperties::CtrlAltDeleteTitle() const
{
    return TranslateStringID(PropertiesNumber(m_remoteProperties, Keys::kRemoteOperatingSystem) ==
                                     kMacPartner
                                 ? L"IDS_FORCE_QUIT"
                                 : L"IDS_CAD");
}

bool ClientWindowToolbarMenuProperties::IsRemoteRebootMenuEnabled() const
{
    // The menu needs control access and at least one usable entry. The three entry getters test
    // only the partner's support, so the access check lives here.
    return IsRemoteControlAccessAllowed() &&
           (IsRemoteRebootEnabled() || IsRemoteSafeRebootEnabled() || IsRemoteLogOffEnabled());
}

bool ClientWindowToolbarMenuProperties::IsRemoteLogOffEnabled() const
{
    return PropertiesFlag(m_remoteProperties, Keys::kRemoteLogOffSupported);
}

bool ClientWindowToolbarMenuProperties::IsRemoteRebootEnabled() const
{
    return PropertiesFlag(m_remoteProperties, Keys::kRemoteRebootSupported);
}

bool ClientWindowToolbarMenuProperties::IsRemoteSafeRebootEnabled() const
{
    return PropertiesFlag(m_remoteProperties, Keys::kRemoteSafeRebootSupported);
}

bool ClientWindowToolbarMenuProperties::IsLockWorkstationEnabled() const
{
    return PropertiesFlag(m_remoteProperties, Keys::kLockWorkstationSupported);
}

bool ClientWindowToolbarMenuProperties::IsAutoLockWorkstationEnabled() const
{
    // Automatic locking builds on plain locking, so both must be supported.
    return PropertiesFlag(m_remoteProperties, Keys::kAutoLockWorkstationSupported) &&
           PropertiesFlag(m_remoteProperties, Keys::kLockWorkstationSupported);
}

bool ClientWindowToolbarMenuProperties::IsLockMenuEnabled() const
{
    return IsLockWorkstationEnabled() || IsAutoLockWorkstationEnabled();
}

int ClientWindowToolbarMenuProperties::AutoLockWorkstationState() const
{
    return PropertiesState(PropertiesFlag(m_remoteProperties, Keys::kAutoLockOnSessionEnd));
}

bool ClientWindowToolbarMenuProperties::IsDisableRemoteInputEnabled() const
{
    return IsDisableRemoteInputAccessAllowed() && PartnerCanSwitchInput();
}

// The comparison passes every system numbered below kMacPartner; those numbered at or above it,
// not just macOS, need the switchable flag.
bool ClientWindowToolbarMenuProperties::PartnerCanSwitchInput() const
{
    // A macOS partner cannot, unless it says in which state its input is
    // (a desktop process that shares an X display can).
    return PropertiesNumber(m_remoteProperties, Keys::kRemoteOperatingSystem) < kMacPartner ||
           PropertiesFlag(m_remoteProperties, Keys::kRemotePartnerInputSwitchable);
}

int ClientWindowToolbarMenuProperties::DisableRemoteInputState() const
{
    // Any state other than 0 ticks the entry.
    return PropertiesState(PropertiesNumber(m_remoteProperties, Keys::kRemotePartnerInputState) !=
                           0);
}

bool ClientWindowToolbarMenuProperties::IsShowBlackScreenEnabled() const
{
    // The black screen is offered only while the partner's input state is not 0, the same
    // condition that ticks the disable-input entry.
    return PartnerCanSwitchInput() && IsDisableRemoteInputAccessAllowed() &&
           PropertiesNumber(m_remoteProperties, Keys::kRemotePartnerInputState) != 0;
}

int ClientWindowToolbarMenuProperties::ShowBlackScreenState() const
{
    return PropertiesState(PropertiesFlag(m_remoteProperties, Keys::kBlackScreenOnDisableInput));
}

bool ClientWindowToolbarMenuProperties::IsSendKeyCombinationsEnabled() const
{
    return PropertiesNumber(m_remoteProperties, Keys::kRemoteOperatingSystem) != kMacPartner;
}

int ClientWindowToolbarMenuProperties::SendKeyCombinationsState() const
{
    // For a macOS partner the entry is ticked whatever the user setting says, and
    // IsSendKeyCombinationsEnabled greys it out, so the user sees it as fixed on.
    return PropertiesState(
        PropertiesUserDefault(klshared::UserSettingsKeys::KeyboardSendKeyCombinations) ||
        PropertiesNumber(m_remoteProperties, Keys::kRemoteOperatingSystem) == kMacPartner);
}

bool ClientWindowToolbarMenuProperties::IsRemoteAudioEnabled() const
{
    return IsRemoteControlAccessAllowed() &&
           PropertiesFlag(m_remoteProperties, Keys::kRemoteAudioSupported);
}

int ClientWindowToolbarMenuProperties::RemoteAudioState() const
{
    return PropertiesState(PropertiesFlag(m_remoteProperties, Keys::kRemoteAudioActive));
}

bool ClientWindowToolbarMenuProperties::IsWhiteboardRemoteControlEnabled() const
{
    return PropertiesFlag(m_remoteProperties, Keys::kWhiteboardRemoteControlSupported);
}

bool ClientWindowToolbarMenuProperties::IsRemoteUpdateEnabled() const
{
    return PropertiesFlag(m_remoteProperties, Keys::kRemoteUpdateSupported) &&
           IsRemoteControlAccessAllowed();
}

bool ClientWindowToolbarMenuProperties::IsScreenResolutionsMenuEnabled() const
{
    return PropertiesFlag(m_remoteProperties, Keys::kChangeScreenResolutionSupported);
}

int ClientWindowToolbarMenuProperties::ShowRemoteCursorState() const
{
    return PropertiesState(PropertiesFlag(m_remoteProperties, Keys::kRemoteCursorShown));
}

bool ClientWindowToolbarMenuProperties::IsSingleWindowMode() const
{
    // Picking a window already counts as single-window mode. The four getters below rest on this
    // one value, so the mode in force is ticked and not selectable while the other is selectable
    // and not ticked.
    return PropertiesFlag(m_remoteProperties, Keys::kUsingSingleWindow) ||
           PropertiesFlag(m_remoteProperties, Keys::kSelectingSingleWindow);
}

int ClientWindowToolbarMenuProperties::ShowSingleWindowState() const
{
    return PropertiesState(IsSingleWindowMode());
}

int ClientWindowToolbarMenuProperties::ShowWholeDesktopState() const
{
    return PropertiesState(!IsSingleWindowMode());
}

bool ClientWindowToolbarMenuProperties::IsSingleWindowSelectionEnabled() const
{
    return !IsSingleWindowMode();
}

bool ClientWindowToolbarMenuProperties::IsWholeDesktopSelectionEnabled() const
{
    return IsSingleWindowMode();
}

void ClientWindowToolbarMenuProperties::RemotePropertyChanged(const std::string& key)
{
    // Display quality changes arrive under dotted keys, the settings' name followed by the field.
    // The qualitySettings field affects both the quality and the wallpaper rule, hence two
    // separate tests rather than an else.
    const std::string quality = std::string(Keys::kDisplayQualitySettings) + ".";
    if (key == quality + "mode" || key == quality + "qualitySettings")
    {
        ApplyQualityRule();
    }
    if (key == quality + "wallpaperRemoved" || key == quality + "qualitySettings")
    {
        ApplyWallpaperRule();
    }
    if (key == Keys::kRemoteWinEventUIControlEvents)
    {
        ApplyEventsRule();
    }
    // Runs for any key, because many getters read the partner's properties directly and have no
    // cached rule to refresh.
    Publish();
}

void ClientWindowToolbarMenuProperties::ApplyQualityRule()
{
    // Without properties the four quality states keep the values they had.
    if (!m_remoteProperties)
    {
        return;
    }
    const DisplayQualitySettings& settings = m_remoteProperties->GetDisplayQualitySettings();
    m_autoQualityState = PropertiesState(settings.IsAutoMode());
    m_optimalQualityState = PropertiesState(settings.IsQualityMode());
    m_speedQualityState = PropertiesState(settings.IsSpeedMode());
    m_customQualityState = PropertiesState(settings.IsCustomMode());
}

void ClientWindowToolbarMenuProperties::ApplyWallpaperRule()
{
    m_removeWallpaperState = PropertiesState(
        m_remoteProperties && m_remoteProperties->GetDisplayQualitySettings().IsWallpaperRemoved());
}

void ClientWindowToolbarMenuProperties::ApplyEventsRule()
{
    const std::int32_t events =
        PropertiesNumber(m_remoteProperties, Keys::kRemoteWinEventUIControlEvents);
    // Any bit at all enables the menu. A mask of 33 is 32 + 1, which gives snap and the centred
    // start menu, with charm bar, move menu and switching apps off.
    m_winEventUIEnabled = events != 0;
    // The app bar has no bit of its own and does not depend on the mask.
    m_winEventUIAppsbarEnabled = true;
    m_winEventUICharmbarEnabled = (events & kBitCharmBar) != 0;
    m_winEventUIMoveMenuEnabled = (events & kBitMoveMenu) != 0;
    m_winEventUISwitchappEnabled = (events & kBitSwitchApp) != 0;
    m_winEventUISnapEnabled = (events & kBitSnap) != 0;
    m_winEventUIStartmenuCenterEnabled = (events & kBitStartMenuCenter) != 0;
}

void ClientWindowToolbarMenuProperties::ApplyRecorderRule()
{
    const bool allowed =
        !PropertiesUserDefault(klshared::UserSettingsKeys::DeactivateSessionRecorderAndPlayer) &&
        !PropertiesFlag(m_remoteProperties, Keys::kSessionRecordingDisabled);
    const int state = m_sessionRecorderState;
    // Waiting for a key frame enables none of the three, recording enables pause and stop, paused
    // enables start and stop, and any other state enables start alone. When recording is not
    // allowed, all three stay off.
    m_sessionRecorderStartEnabled = allowed && state != kWaitingForKeyFrame && state != kRecording;
    m_sessionRecorderPauseEnabled = allowed && state == kRecording;
    m_sessionRecorderStopEnabled = allowed && (state == kRecording || state == kPaused);
}

void ClientWindowToolbarMenuProperties::SessionRecorderStateChanged(std::uint32_t sessionId,
                                                                    int state)
{
    // States of other sessions are ignored. The id is stored signed, so the cast is needed for
    // large ones: 3000000000 held in 32 bits reads as -1294967296 and matches again once cast
    // back.
    if (m_remoteProperties &&
        static_cast<std::uint32_t>(m_remoteProperties->GetInt(Keys::kRemoteSessionId)) == sessionId)
    {
        SetSessionRecorderState(state);
    }
}

void ClientWindowToolbarMenuProperties::SetSessionRecorderState(int state)
{
    // The state must be stored before the rule, which derives the three buttons from it, and
    // Publish must come last to announce them.
    m_sessionRecorderState = state;
    ApplyRecorderRule();
    Publish();
}

void ClientWindowToolbarMenuProperties::SetShowRemoteCursorState(int state)
{
    if (const auto mediator = m_mediator.lock())
    {
        // Only a request goes out. The tick is read from kRemoteCursorShown, so it changes when
        // that property does, and without a mediator nothing happens.
        mediator->SendShowRemoteCursor(state == 1);
    }
}

void ClientWindowToolbarMenuProperties::SetShowSingleWindowState(int)
{
    if (const auto mediator = m_mediator.lock())
    {
        // The argument is ignored: choosing this entry means single-window mode, and choosing the
        // whole desktop is the way back.
        mediator->SendSingleWindowActive(true);
    }
}

void ClientWindowToolbarMenuProperties::SetShowWholeDesktopState(int)
{
    if (const auto mediator = m_mediator.lock())
    {
        mediator->SendSingleWindowActive(false);
    }
}

void ClientWindowToolbarMenuProperties::SetAutoLockWorkstationState(int state)
{
    if (const auto mediator = m_mediator.lock())
    {
        mediator->SendAutoLockOnSessionEnd(state == 1);
    }
}

void ClientWindowToolbarMenuProperties::SetDisableRemoteInputState(int)
{
    if (const auto mediator = m_mediator.lock())
    {
        // The request carries no wanted state, so the argument plays no part; the tick follows the
        // partner's input state.
        mediator->SendDisableServerInput();
    }
}

void ClientWindowToolbarMenuProperties::SetShowBlackScreenState(int)
{
    if (const auto mediator = m_mediator.lock())
    {
        // Carries no wanted state either; the tick is read from kBlackScreenOnDisableInput.
        mediator->SendShowBlackScreen();
    }
}

void ClientWindowToolbarMenuProperties::SetRemoteAudioState(int state)
{
    if (const auto mediator = m_mediator.lock())
    {
        mediator->SendRemoteAudioEnabled(state == 1);
    }
}

void ClientWindowToolbarMenuProperties::SetSendKeyCombinationsState(int)
{
    if (const auto settings = klshared::GetUserSettings())
    {
        const wchar_t* key = klshared::UserSettingsKeys::KeyboardSendKeyCombinations;
        // Flips the stored setting instead of taking the argument: a stored true becomes false.
        // Without user settings nothing is written.
        settings->SetProperty(key, klhelper::PropertyValue(!settings->GetBool(key)), false,
                              klhelper::ChangedByUser);
    }
    // The setting is not a partner property, so RemotePropertyChanged does not announce it and
    // Publish has to be called here.
    Publish();
}

void ClientWindowToolbarMenuProperties::SetScaledScalingState(int state)
{
    // The scaling state is kept here, not read from the partner, so it is stored even when the
    // mediator is gone.
    m_scaledScalingState = state;
    if (const auto mediator = m_mediator.lock())
    {
        mediator->SetScaled(state == 1);
    }
    Publish();
}

// Brings the bound toolbar values up to date and then notifies the menus. Call it after any change
// that a getter or cached state depends on.
void ClientWindowToolbarMenuProperties::Publish()
{
    using Getter = bool (ClientWindowToolbarMenuProperties::*)() const;
    static const std::pair<const char*, Getter> kPublished[] = {
        {"idLabelHidden", &ClientWindowToolbarMenuProperties::IsIdLabelHidden},
        {"closeHidden", &ClientWindowToolbarMenuProperties::IsCloseHidden},
        {"toolsHidden", &ClientWindowToolbarMenuProperties::IsToolsHidden},
        {"commentHidden", &ClientWindowToolbarMenuProperties::IsCommentHidden},
        {"ctlrAltDelHidden", &ClientWindowToolbarMenuProperties::IsCtlrAltDelHidden},
        {"filetransferHidden", &ClientWindowToolbarMenuProperties::IsFiletransferHidden},
        {"monitorsHidden", &ClientWindowToolbarMenuProperties::IsMonitorsHidden},
        {"remoteUpdateHidden", &ClientWindowToolbarMenuProperties::IsRemoteUpdateHidden},
        {"requestRemoteControlHidden",
         &ClientWindowToolbarMenuProperties::IsRequestRemoteControlHidden},
        {"winUIEventHidden", &ClientWindowToolbarMenuProperties::IsWinUIEventHidden},
        {"autolockIndicatorShown", &ClientWindowToolbarMenuProperties::IsAutolockIndicatorShown},
    };
    for (const auto& [key, getter] : kPublished)
    {
        const bool value = (this->*getter)();
        const std::optional<BoundValue> before = GetValue(key);
        // A value is written only when it is missing or different, so listeners are not woken for
        // nothing; the first run writes every one.
        if (!before || BoolValue(*before) != value)
        {
            SetValue(key, value);
        }
    }
    const std::string label = IdLabel();
    const std::optional<BoundValue> before = GetValue("idLabel");
    if (!before || StringValue(*before) != label)
    {
        SetValue("idLabel", label);
    }
    StatesChanged statesChanged;
    {
        std::lock_guard<std::mutex> lock(m_statesChangedMutex);
        // The handler is copied and called outside the lock, so it may replace itself through
        // SetStatesChangedHandler without deadlocking. A handler replaced meanwhile can still run
        // once more.
        statesChanged = m_statesChanged;
    }
    if (statesChanged)
    {
        // Called even when no value above changed, because ticks and enabled states of the menus
        // are not among the published values.
        statesChanged();
    }
}

// Replaces the previous handler and does not call the new one, which first runs at the next
// Publish. An empty handler turns the notification off.
void ClientWindowToolbarMenuProperties::SetStatesChangedHandler(StatesChanged handler)
{
    std::lock_guard<std::mutex> lock(m_statesChangedMutex);
    m_statesChanged = std::move(handler);
}

}  // namespace klgui
