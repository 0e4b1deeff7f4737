#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "gui/mainwindow/controls/KLObservableObject.h"

namespace klgui
{

class ClientRemoteProperties;
class ClientWindowMediator;

// The states the remote-control window's toolbar and menus show, derived
// from the partner side of the session (ClientRemoteProperties), the
// session's recorder state, the user's defaults and the signed-in account:
// which toolbar items are hidden, which menu entries are enabled or ticked,
// and the session's title as the ID label. Every state is published under
// its key (the hidden ones for the toolbar controller, "idLabel" for its
// label item) and announced whenever an input changed it. The toolbar
// rules read the partner side through the mediator, so once the mediator
// has reset they read NO and 0; the menu rules keep reading the properties
// they were given. Writing a state asks the mediator to act.
//
// Threads: the main thread, where the properties announce their changes.
class ClientWindowToolbarMenuProperties
    : public KLObservableObject,
      public std::enable_shared_from_this<ClientWindowToolbarMenuProperties>
{
public:
    // Recorder states: recording, paused, stopped, waiting for a key frame.
    enum RecorderState : int
    {
        kRecording = 1,
        kPaused = 2,
        kStopped = 3,
        kWaitingForKeyFrame = 4,
    };
    // The partner's operating-system code of a macOS partner; Windows
    // partners report codes below it.
    static constexpr std::int32_t kMacPartner = 4096;

    // Whether the user is signed in to an account that logs sessions to the
    // web console (the session comment needs both); none: never.
    using CommentAvailability = std::function<bool()>;
    static void SetCommentAvailability(CommentAvailability availability);
    // The account's state changed: the comment item is looked at again.
    void AccountStateChanged();
    // The same for the properties of every open window, on the main thread
    // (from any thread).
    static void AnnounceCommentAvailabilityChanged();

    // The properties, listening to the partner's values and the window's
    // title. A value may arrive on the main thread while the window is torn
    // down on the session's thread: each change holds the properties alive
    // while it is applied, and one that comes after they are gone is dropped.
    static std::shared_ptr<ClientWindowToolbarMenuProperties> Create(
        const std::shared_ptr<ClientWindowMediator>& mediator);
    // Only through Create (it connects the sources once the properties are
    // owned).
    ClientWindowToolbarMenuProperties(const std::shared_ptr<ClientWindowMediator>& mediator);
    ~ClientWindowToolbarMenuProperties();
    ClientWindowToolbarMenuProperties(const ClientWindowToolbarMenuProperties&) = delete;
    ClientWindowToolbarMenuProperties& operator=(const ClientWindowToolbarMenuProperties&) = delete;

    // The mediator went away: the toolbar rules read nothing from now on.
    void ResetMediator();

    // Toolbar rules.
    bool IsIdLabelHidden() const { return m_idLabelHidden; }
    bool IsCloseHidden() const { return false; }
    bool IsToolsHidden() const { return false; }
    bool IsCommentHidden() const;
    bool IsCtlrAltDelHidden() const;
    bool IsFiletransferHidden() const;
    bool IsMonitorsHidden() const;
    bool IsRemoteUpdateHidden() const;
    bool IsRequestRemoteControlHidden() const;
    bool IsWinUIEventHidden() const;
    bool IsAutolockIndicatorShown() const;
    std::string IdLabel() const;

    // Menu rules.
    bool IsRemoteControlAccessAllowed() const;
    bool IsDisableRemoteInputAccessAllowed() const;
    bool IsChangeDirectionAllowed() const;
    bool IsCtrlAltDeleteAllowed() const;
    std::wstring CtrlAltDeleteTitle() const;
    bool IsRemoteRebootMenuEnabled() const;
    bool IsRemoteLogOffEnabled() const;
    bool IsRemoteRebootEnabled() const;
    bool IsRemoteSafeRebootEnabled() const;
    bool IsLockWorkstationEnabled() const;
    bool IsAutoLockWorkstationEnabled() const;
    bool IsLockMenuEnabled() const;
    int AutoLockWorkstationState() const;
    bool IsDisableRemoteInputEnabled() const;
    // The partner's system allows it, or the partner said it can.
    bool PartnerCanSwitchInput() const;
    int DisableRemoteInputState() const;
    bool IsShowBlackScreenEnabled() const;
    int ShowBlackScreenState() const;
    bool IsSendKeyCombinationsEnabled() const;
    int SendKeyCombinationsState() const;
    bool IsRemoteAudioEnabled() const;
    int RemoteAudioState() const;
    bool IsWhiteboardRemoteControlEnabled() const;
    bool IsRemoteUpdateEnabled() const;
    bool IsScreenResolutionsMenuEnabled() const;
    int ShowRemoteCursorState() const;
    bool IsSingleWindowMode() const;
    int ShowSingleWindowState() const;
    int ShowWholeDesktopState() const;
    bool IsSingleWindowSelectionEnabled() const;
    bool IsWholeDesktopSelectionEnabled() const;

    // Stored states, recomputed when their inputs change.
    int AutoQualityState() const { return m_autoQualityState; }
    int OptimalQualityState() const { return m_optimalQualityState; }
    int SpeedQualityState() const { return m_speedQualityState; }
    int CustomQualityState() const { return m_customQualityState; }
    int RemoveWallpaperState() const { return m_removeWallpaperState; }
    int ScaledScalingState() const { return m_scaledScalingState; }
    bool IsWinEventUIEnabled() const { return m_winEventUIEnabled; }
    bool IsWinEventUIAppsbarEnabled() const { return m_winEventUIAppsbarEnabled; }
    bool IsWinEventUICharmbarEnabled() const { return m_winEventUICharmbarEnabled; }
    bool IsWinEventUIMoveMenuEnabled() const { return m_winEventUIMoveMenuEnabled; }
    bool IsWinEventUISwitchappEnabled() const { return m_winEventUISwitchappEnabled; }
    bool IsWinEventUISnapEnabled() const { return m_winEventUISnapEnabled; }
    bool IsWinEventUIStartmenuCenterEnabled() const { return m_winEventUIStartmenuCenterEnabled; }
    bool IsSessionRecorderStartEnabled() const { return m_sessionRecorderStartEnabled; }
    bool IsSessionRecorderPauseEnabled() const { return m_sessionRecorderPauseEnabled; }
    bool IsSessionRecorderStopEnabled() const { return m_sessionRecorderStopEnabled; }
    int SessionRecorderState() const { return m_sessionRecorderState; }

    // The recorder of session `sessionId` changed state; another session's
    // change is ignored.
    void SessionRecorderStateChanged(std::uint32_t sessionId, int state);
    void SetSessionRecorderState(int state);

    // Writing these asks the mediator to act (the value is not kept).
    void SetShowRemoteCursorState(int state);
    void SetShowSingleWindowState(int state);
    void SetShowWholeDesktopState(int state);
    void SetAutoLockWorkstationState(int state);
    void SetDisableRemoteInputState(int state);
    void SetShowBlackScreenState(int state);
    void SetRemoteAudioState(int state);
    // Inverts the user default "KeyboardSendKeyCombinations".
    void SetSendKeyCombinationsState(int state);
    // Stored; a change tells the mediator to scale (1) or not.
    void SetScaledScalingState(int state);

    // The menu properties as read: the partner side they were given.
    const std::shared_ptr<ClientRemoteProperties>& GetClientRemoteProperties() const
    {
        return m_remoteProperties;
    }
    std::shared_ptr<ClientWindowMediator> GetMediator() const { return m_mediator.lock(); }

    // Announced after every recomputation, for the menus that show the
    // states. The window sets it while the partner's values may already be
    // recomputed on the main thread: any thread.
    using StatesChanged = std::function<void()>;
    void SetStatesChangedHandler(StatesChanged handler);

private:
    // The partner side as the toolbar rules read it: none once reset.
    const ClientRemoteProperties* ToolbarSource() const;
    void RemotePropertyChanged(const std::string& key);
    void ApplyQualityRule();
    void ApplyWallpaperRule();
    void ApplyEventsRule();
    void ApplyRecorderRule();
    // Publishes every state under its key and tells the menus.
    void Publish();

    std::weak_ptr<ClientWindowMediator> m_mediator;
    bool m_mediatorReset = false;
    const std::shared_ptr<ClientRemoteProperties> m_remoteProperties;
    std::vector<boost::signals2::scoped_connection> m_connections;
    mutable std::mutex m_statesChangedMutex;
    StatesChanged m_statesChanged;

    bool m_idLabelHidden = false;
    int m_autoQualityState = 0;
    int m_optimalQualityState = 0;
    int m_speedQualityState = 0;
    int m_customQualityState = 0;
    int m_removeWallpaperState = 0;
    int m_scaledScalingState = 1;
    bool m_winEventUIEnabled = false;
    bool m_winEventUIAppsbarEnabled = false;
    bool m_winEventUICharmbarEnabled = false;
    bool m_winEventUIMoveMenuEnabled = false;
    bool m_winEventUISwitchappEnabled = false;
    bool m_winEventUISnapEnabled = false;
    bool m_winEventUIStartmenuCenterEnabled = false;
    bool m_sessionRecorderStartEnabled = false;
    bool m_sessionRecorderPauseEnabled = false;
    bool m_sessionRecorderStopEnabled = false;
    int m_sessionRecorderState = kStopped;
};

}  // namespace klgui
