#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/identity/SessionIdentifier.h"
#include "core/threads/CEvent.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klhelper
{
class CThread;
struct DataStream;
}  // namespace klhelper
namespace klshared
{
class KeyCommandAccess;
}

namespace klgui
{

class CActivityObserver;
class CFileTransferWindowClient;
class GuiTimerSource;
class IControl;
class RcIdleTimeTracker;
class IKLWidget;
class KLWidgetAudioConference;
class ClientRemoteState;
struct ClientWindowValues;
class ClientTabBase;
class CRemoteDesktop;
class CRenderCommandGenerator;
template <typename T>
class ObservableValue;
struct SCollabConfigCloseDialog;

// The controller of one outgoing session: created once the login to the
// partner has succeeded, it runs the client thread that takes the partner's
// session commands from the session's pseudo socket, flushes the pending
// mouse moves of the remote screens at a minimum spacing, and when the
// session ends closes its windows, tells its owner and reports the end to
// the network side and the status line.
//
// Created only through Create (a shared object with its self reference).
//
// Threads: Init and StartThread on the creator's thread; ThreadMain is the
// client thread ("Client"); Stop from any thread (the client thread
// included: no self-join); Close runs once, on whichever thread gets there
// first. The tab list is under a reader/writer lock and read as a copy. The
// owner's removal callback runs inside Close and must not destroy the
// controller synchronously (it holds its own shared pointer meanwhile).
class CClient : public CServerClientBaseGUI
{
public:
    // The phases of a session, as activities of the activity observer.
    static const wchar_t* const kActivityInitSession;
    static const wchar_t* const kActivityDisplayParameters;
    static const wchar_t* const kActivityFirstScreenUpdate;
    static const wchar_t* const kActivitySynchronizingParticipants;
    // The partner's computer sound starting (StartRemoteAudio).
    static const wchar_t* const kActivityInitAudio;

    // The session mouse moves are flushed at (milliseconds): the default
    // without the partner's choice, and the largest the partner may set.
    static constexpr int kDefaultFlushInterval = 100;
    static constexpr int kLargestFlushInterval = 300;
    // The client thread sleeps on an empty queue until a command is queued,
    // the socket closes, a stop comes or the mouse moves over a remote
    // screen; while a moved position waits for its flush spacing it looks
    // again at least this often.
    static constexpr std::chrono::microseconds kIdleWait{5000};
    static constexpr int kEndReasonIdleTimeout = 3;

    // Called inside Close, unless a direction change was agreed: the owner
    // forgets the session.
    using RemovedCallback = std::function<void(const std::shared_ptr<CClient>&)>;
    using ActivityObserverFactory = std::function<std::shared_ptr<CActivityObserver>()>;

    static std::shared_ptr<CClient> Create(std::shared_ptr<klshared::CConnectParam> connectParam);
    ~CClient() override;

    int GetEndpointSide() const override { return 2; }
    void RefreshSessionListWidget() override;
    klclientbase::RCAccessControl GetAccessControl() const override;

    // Creates the activity observer (through the factory when one is set)
    // and starts the first phase; sets the remote cursor and the input
    // permission from the mode; applies the quality settings of remote
    // control ("Remote_" settings with the session's quality mode) without
    // sending them; a remote-control session gets its idle-time tracker.
    void Init();
    // Where the idle-time tracker takes its timers (the I/O worker's unless
    // set); before Init.
    void SetIdleTimerSource(std::shared_ptr<GuiTimerSource> timers);
    // The tracker of a remote-control session; empty otherwise.
    std::shared_ptr<RcIdleTimeTracker> GetIdleTimeTracker() const;
    void StartThread();
    void Stop(bool forceEnd);
    void Close();
    // Waits without limit for the client thread's end; at once when the
    // controller is going.
    void WaitForThreadEnd();
    // The client thread's object once StartThread ran; whoever holds it may
    // join the thread, which may still release the controller after its
    // session closed.
    std::shared_ptr<klhelper::CThread> GetThread() const;

    // Sends a session command to the partner (channel flags 136); false
    // without a pseudo socket. Mouse, key and type-71 commands count as the
    // user's activity for the idle-time tracker.
    bool SendCommand(klhelper::BCommand& command);
    // True while a tab keeps a moved position that waits for the spacing.
    bool FlushPendingMouseMoves(int intervalMilliseconds);
    // Any thread: the client thread looks at its queue, its tabs' mouse
    // positions and its flags again (a stop request is never lost to it).
    void WakeClientThread();
    // The flush spacing that a flush-interval value stands for: negative
    // (unset) 100 ms, otherwise the value capped at 300 ms.
    static int EffectiveFlushInterval(int configured);
    void SetMouseFlushInterval(int milliseconds) { m_flushInterval = milliseconds; }
    int GetMouseFlushInterval() const { return m_flushInterval; }

    // The session's file-transfer window while one is open.
    void SetFileTransferWindow(std::shared_ptr<CFileTransferWindowClient> window);
    bool IsFileTransferRunning() const;
    // Closes the window when a transfer runs and lets go of it in any case;
    // true when it was closed.
    bool CloseFileTransferWindow();

    void AddClientTab(const std::weak_ptr<ClientTabBase>& tab);
    std::vector<std::weak_ptr<ClientTabBase>> GetClientTabs() const;
    void RefreshViews();

    bool IsInputAllowed() const { return m_inputAllowed; }
    bool IsRemoteCursorShown() const;
    bool IsBlackScreenOnDisableInput() const;
    // What the remote-control window observes of the session
    // (ClientWindowValues.h); each value raises its signal on the thread
    // that sets it.
    ObservableValue<bool>& remoteCursorShown();
    ObservableValue<bool>& blackScreenOnDisableInput();
    ObservableValue<bool>& remoteUpdateAvailable();
    ObservableValue<bool>& remoteAudioActive();
    // The slot at the back of the session's access-record signal, raised
    // with every new record; the current record is not delivered.
    using AccessControlSlot = std::function<void(const klclientbase::RCAccessControl&)>;
    boost::signals2::connection ConnectAccessControlChanged(const AccessControlSlot& slot);
    // The partner's operating system, logon and lock state as the partner
    // information has them (each slot is called at once with the current
    // value); empty connections without partner information.
    using PartnerValueSlot = std::function<void(std::int32_t old, std::int32_t now)>;
    boost::signals2::connection ConnectRemoteOperatingSystem(const PartnerValueSlot& slot);
    boost::signals2::connection ConnectRemoteUserLoggedIn(const PartnerValueSlot& slot);
    boost::signals2::connection ConnectRemoteSessionLocked(const PartnerValueSlot& slot);
    void SetEndReason(int reason) { m_endReason = reason; }
    int GetEndReason() const { return m_endReason; }
    void SetSkipStartCommand(bool skip) { m_skipStartCommand = skip; }
    // A direction change was agreed: the client thread ends without closing
    // the session, which the owner carries over to the incoming side.
    void SetLeaveThread(bool leave)
    {
        m_leaveThread = leave;
        WakeClientThread();
    }
    // Who ends the session for the user once this side's thread left it for
    // the incoming side of the same meeting (the presenter's); the argument
    // tells whether it ends for everybody.
    void SetCloseAfterPresenterChange(std::function<void(bool)> close);
    bool GetLeaveThread() const { return m_leaveThread; }
    void SetRemovedCallback(RemovedCallback callback);
    void SetActivityObserverFactory(ActivityObserverFactory factory);
    std::shared_ptr<CActivityObserver> GetActivityObserver() const;
    // Raised by the event hub's synchronisation event (1013) of the session.
    void NotifyParticipantManagerSynchronised();

    // Connects the controller to its command channel: the base and the
    // partner information take the socket, which is enabled and, unless the
    // session is a restored one, stamped with the start time.
    void AttachPseudoSocket(const std::shared_ptr<klshared::CPseudoSocket>& socket, bool restored);
    // The user ends the session: unless a direction change was agreed, the
    // partner is told (outside remote support) and the socket closed; a
    // controller whose thread never ran is dismantled at once.
    void CloseByUser(bool force);
    // Asks the partner for a full screen (command 18).
    bool RefreshRemoteScreen();
    // 2 until the connection information arrived, then 1; the audio
    // conference (2) as the partner's capabilities 29 and 30 say.
    int GetWidgetSupport(int widgetType) const;
    void SetConnectionInfoArrived(bool arrived) { m_connectionInfoArrived = arrived; }
    klhelper::ParticipantIdentifier GetParticipantIdentifier() const;
    void SetParticipantIdentifier(const klhelper::ParticipantIdentifier& partner);

    // Session 1000 names a joining partner to the remote-control tabs; 1013
    // wakes a thread waiting for the participants; it and the
    // connection information's arrival (1027) start the meeting on the main
    // thread. Every event goes on to the base.
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;
    // On the main thread, in a meeting whose participants are synchronised:
    // with all capabilities, announces the meeting's start (1023) and does
    // nothing more; otherwise makes the meeting's screen (stream 0) when
    // there is none and, once per session after the connection information
    // arrived, the control panel with the widgets the meeting starts with.
    void StartMeeting();
    // A participant other than this side joined (1000): its name goes to
    // every live remote-control tab of the session.
    void GivePartnerNameToTabs(const klshared::CEventProperties& properties);
    // A participant's rights (1006) or a meeting setting (1017) changed: in
    // remote control, meetings and remote support, the panel's buttons
    // follow the session's widget states once its participants are
    // synchronised.
    void UpdateControlPanelWidgets();
    // Starts the VPN with a waiting participant once a VPN stream (7) is
    // subscribed. Logs without a participant manager.
    void SetParticipantManagerEvents();

    // Combined commands are unpacked at most this many levels deep, so that
    // a partner's nesting cannot exhaust the client thread's stack.
    static constexpr int kMaxCombinedDepth = 8;

    // --- The session's remote screens, one per screen stream of the
    // partner, each in a tab (CClientScreenRouting.cpp). The list is under
    // a reader/writer lock; operations on a remote screen run outside it.

    std::vector<std::shared_ptr<CRemoteDesktop>> GetRemoteDesktops() const;
    // The first remote screen whose stream ID or remote-desktop number is
    // `number`.
    std::shared_ptr<CRemoteDesktop> FindRemoteDesktop(std::int64_t number) const;
    std::shared_ptr<CRemoteDesktop> CreateRemoteDesktop(
        std::uint32_t streamID, const klhelper::ParticipantIdentifier& owner, std::uint32_t mode);
    // Creates one with an unknown owner unless one has the stream ID.
    void EnsureRemoteDesktop(std::uint32_t streamID, std::uint32_t mode);
    // A remote screen whose panel lives is closed through its tab (which
    // comes back here once the panel is gone); otherwise it leaves the list,
    // its stream is unsubscribed, and the last one ends the session.
    void CloseRemoteDesktop(const std::shared_ptr<CRemoteDesktop>& remoteDesktop, bool force);
    void CloseRemoteDesktops();
    // The smallest monitor any remote screen shows; the largest integer
    // without one.
    std::int32_t GetLowestMonitorShown() const;
    std::shared_ptr<ClientTabBase> CreateTab(const std::shared_ptr<CRemoteDesktop>& remoteDesktop,
                                             bool newWindow, std::uint32_t mode);
    std::shared_ptr<ClientTabBase> AddTab(std::uint32_t mode, bool newWindow);
    void RemoveTab(const std::shared_ptr<ClientTabBase>& tab);
    // 1 while the session is set up or ends, 0 once the partner's screen
    // is known; passed to every tab.
    void SetTabDisplayMode(int mode);
    int GetTabDisplayMode() const;
    // A subscription of a partner's screen stream came or went.
    void OnStreamChanged(const klhelper::DataStream& stream, bool subscribed);
    // What the partner's display parameters say about the whole session.
    std::uint32_t GetPartnerColorDepth() const;
    ObservableValue<bool>& usingSingleWindow();
    // The partner's monitors: its count when positive, at most
    // kMaxCountOfMonitors, else 1.
    ObservableValue<std::int32_t>& countOfMonitors();
    // The remote-control window lists one menu entry per partner monitor
    // and compares its choice with the count, so a count the partner made
    // up (two billion) must not reach it. No desktop is known with more
    // monitors than this; a partner that claims more gets this many, its
    // first ones, and a warning in the log.
    static constexpr std::int32_t kMaxCountOfMonitors = 64;
    // Whether a key command of the partner may type on this computer: only
    // from the session's partner while this computer's incoming access
    // control allows remote control (in meetings also the participant's
    // right to control this computer); never in a playback. One check per
    // session, shared by its remote screens.
    const std::shared_ptr<klshared::KeyCommandAccess>& GetKeyCommandAccess() const;

    // The partner's announcement that it goes away for a moment (58), for
    // the restore of interrupted sessions: the partner ID (param 3, the
    // session's partner when absent), the restore value (param 2) and the
    // flags (param 1, 1 when absent), with the session's support-session
    // identifier and its kind. An announcement naming another ID than the
    // session's partner is ignored: a partner cannot choose whom this
    // computer connects to.
    struct RestoreRequest
    {
        std::uint32_t partnerID = 0;
        std::uint32_t restoreValue = 0;
        std::uint32_t flags = 1;
        klhelper::SupportSessionIdentifier supportSession;
        std::uint32_t identifierFlags = 0;
    };
    // Without a sink of its own the request goes to the process's session
    // restore (CRestoreSession).
    using RestoreRequestSink = std::function<void(const RestoreRequest&)>;
    void SetRestoreRequestSink(RestoreRequestSink sink);

    // The incoming side's handler of the partner's client-control command
    // (64): this session's ID and the command's value. Installed by the
    // incoming side; process-wide, any thread.
    using ClientControlHandler = std::function<void(std::uint32_t sessionID, std::uint32_t value)>;
    static void SetClientControlHandler(ClientControlHandler handler);

    // The local user granted an access subject in this session through the
    // confirmation box (subject 3: the partner may change sides).
    void NoteAccessGranted(std::uint32_t subject);
    bool IsAccessGranted(std::uint32_t subject) const;

    // Sends the request or the acceptance of a change of sides (command 9)
    // to `participant`, stops local input and disables the socket; 1 when
    // sent.
    int StartDirectionChange(bool checkFirst, std::uint64_t participant) override;
    // The partner's command 9; true when the client thread shall end.
    bool Received_DirectionChange(const klhelper::BCommand& command);
    bool IsDirectionChangePending() const { return m_directionChangePending; }
    // The checks before the user changes sides; false after a box saying
    // why (a partner too old for it).
    bool CanStartDirectionChange();
    // The network side's switch-presenter command: answered when this side
    // confirmed the handover; true ends the client thread.
    void Received_SwitchPresenter(const std::shared_ptr<klhelper::BCommand>& command) override;
    bool SendSwitchPresenterAnswer(const klhelper::BCommand& command);

    // How a meeting session's window shows the meeting (0, 1 or 2; 2 until
    // set), kept under the session's state lock.
    void SetMeetingViewState(int state);
    int GetMeetingViewState() const;

    // The partner's telephone conference data (command 48) for the
    // session's audio-conference widget, made where the meeting wants one.
    // Ignored in file-transfer and VPN sessions. Client thread.
    void ReceivedTelephoneConferenceCommand(const klhelper::BCommand& command);
    // The session's audio-conference widget (type 2), made (activated and
    // shown) when it has none; empty while the session is going or no
    // widget can be made.
    std::shared_ptr<KLWidgetAudioConference> GetAudioConferenceWidget();

    // The five input options of the partner's command 51 (1 to 5).
    bool GetInputOption(int number) const;

    // The remote actions of the window; each reports its session value
    // first where it has one.
    bool SendLeaveSingleWindow();
    bool SendCtrlAltDelete();
    bool SendLockWorkstation();
    bool SendAutoLockOnSessionEnd(bool lock);
    bool SendRemoteReboot();
    bool SendRemoteLogoff();
    bool SendRemoteSafeReboot();
    bool SendRemoteUpdate(bool withVersion);
    // Dropped while local input is not allowed.
    bool SendWindowsUIEvent(std::uint32_t event);
    // A partner with several user sessions must be confirmed first (modal).
    bool ConfirmMultiUserAction(const std::wstring& captionId);
    // The partner's local input: 0 enabled, 1 disabled, 2 disabled with a
    // black screen; asks for consent first where the record wants it.
    bool DisableServerInput(std::uint32_t permission);
    // The "selectingSingleWindow" property: true while the user picks the
    // partner's window to show; the remote screen clears it after the click
    // that picks it.
    ObservableValue<bool>& selectingSingleWindow();
    bool IsSelectingSingleWindow() const;
    void SetSelectingSingleWindow();
    // Whether a pointer marker of this side may show on the partner's
    // screen: in a meeting, while the meeting's access record that the
    // participant manager keeps allows remote control; otherwise the
    // partner's input option 5 (true until it sends one).
    bool IsPointerInputAllowed() const;
    // The session's whiteboard stroke generator; empty without a whiteboard.
    void SetWhiteboardStrokeGenerator(std::shared_ptr<CRenderCommandGenerator> generator);
    std::shared_ptr<CRenderCommandGenerator> GetWhiteboardStrokeGenerator() const;

    // Whether the partner's program may be offered an update: a partner of
    // an updatable edition whose version is older than the reference,
    // while its session is logged on and not locked.
    void UpdateRemoteUpdateAvailable();
    bool IsRemoteUpdateAvailable() const;
    // The connection is being re-established: the "Reconnecting" activity
    // starts once, and the first remote screen shows the reconnect notice
    // when the partner (or an unnamed participant) reconnects.
    void SetReconnecting(const klhelper::ParticipantIdentifier& participant);
    // Finishes the activity; every remote screen's reconnect notice goes.
    void SetReconnected();
    bool IsReconnecting() const { return m_reconnecting; }
    // From the start of Close on: its windows are closing or closed, and its
    // owner is about to forget it.
    bool IsClosed() const { return m_closed.load() != 0; }
    // "IDS_SHOW_MONITOR_I" for monitor index + 1; empty for a bad text.
    std::wstring getRemote_NameForMonitor(int index) const;

    // Asks the partner to confirm an access subject unless a request for it
    // is pending; sets the pending mark itself only for subjects 11 and 12.
    bool RequestAccess(std::uint32_t subject);
    int RequestRemoteControl();
    // Opens the session's file-transfer window under the session's access
    // rules (asking the partner where they say so); 1 when it was opened.
    int OpenFileTransfer();
    // Opens the file-transfer window, or brings an open one forward.
    int ShowFiletransfer();
    std::shared_ptr<CFileTransferWindowClient> GetFileTransferWindow() const;
    bool IsAccessPending(std::uint32_t subject) const;
    void SetAccessPending(std::uint32_t subject, bool pending);
    // The partner's confirmation command (22): an answer to a request of
    // this side, or the partner's own request. 1 when handled.
    int ReceivedAskConfirmation(const klhelper::BCommand& command);
    // The session's access record to the partner (23).
    int SendAccessControl();
    // The session's record from the own and the partner's records.
    void UpdateConnectionAccess();
    void SetOwnAccessControl(const klclientbase::RCAccessControl& record);
    klclientbase::RCAccessControl GetPartnerAccessControl() const;

    // What a quality change asks for; SetQualityMode derives the rest.
    struct QualityRequest
    {
        std::uint32_t mode = 0;
        std::int32_t colors = 0;
        std::int32_t compression = 0;
        bool removeWallpaper = false;
        bool disableAnimations = false;
        bool remoteCursor = false;
        bool useHooks = true;
        bool useAeroGlass = false;
        bool useVideoCodec = true;
    };
    // Colours and compression by mode (1: 32 and 95; 3: as asked, 8 and 95
    // for 0; others 8), wallpaper removal only while the partner does it;
    // nothing when neither the settings nor the remote cursor change.
    void SetQualityMode(const QualityRequest& request, bool sendInfo);
    // The session information of this side (command 7) to the partner.
    bool SendInfo();

    struct ViewSize
    {
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    // The ratio that fits `size` into the available areas a and b: mode 0
    // only shrinks, modes 1 and 3 fit both ways, others keep the size.
    static double ScaleRatio(std::int32_t mode, ViewSize a, ViewSize b, ViewSize size);
    // `size` fitted to the local screen's available area (its height less
    // 24 for the menu bar); unchanged without a known screen.
    ViewSize FitToLocalScreen(std::int32_t mode, ViewSize size) const;
    // The available area of the local screen, (0, 0) when none is known.
    using LocalScreenSource = std::function<ViewSize()>;
    void SetLocalScreenSource(LocalScreenSource source);
    bool GetPartnerFlag() const { return m_partnerFlag23; }
    // What the partner reported about its side; never empty.
    std::shared_ptr<ClientRemoteState> GetClientRemoteState() const { return m_remoteState; }
    bool IsMultiRemoteControlAllowed() const { return m_partnerFlag64; }
    // The partner's input state (0 enabled, 1 disabled, 2 disabled with a
    // black screen) from its connection information: kept in the remote
    // state and the black-screen value. Coming back from 2 to 0 without a
    // request of this side since, every other such return (process-wide)
    // disables the black screen again and enables the input, unless the
    // partner asked not to (its flag 40).
    void SetPartnerInputState(std::int32_t state);
    // What the partner's connection information says and only the window
    // reads: its flags 7, 14, 37, 50 and 70 and its values 60 and 69.
    bool GetPartnerInfoFlag(std::uint8_t number) const;
    std::uint32_t GetPartnerInfoValue60() const { return m_partnerValue60; }
    std::uint32_t GetPartnerInfoValue69() const { return m_partnerValue69; }
    // Why the partner shows a test pattern instead of its desktop, as its
    // connection information says; empty while it shows its desktop. Any
    // thread.
    std::wstring GetPartnerPatternScreenNotice() const;

protected:
    explicit CClient(std::shared_ptr<klshared::CConnectParam> connectParam);

    // A class-4 command of the partner, taken by the client thread.
    virtual void Received_KLCommand(const std::shared_ptr<klhelper::BCommand>& command);
    // Voice started: the session's audio-conference widget, made on first
    // use, comes forward.
    void ShowMediaWidget() override;
    // This side's voice started: the session's audio-conference widget, made
    // on first use, comes forward.
    void ShowVoiceWidget() override;
    // A partner offered a file (event 1024): while the own participant may
    // receive files, the session gets its file-share widget, made on first
    // use.
    void HandleNewRemoteFileInFileShareWidget() override;
    // The partner's connection information (7); the controller keeps the
    // partner's participant identifier and hands the rest on.
    virtual void ReceivedConnectionInfo(const klhelper::BCommand& command);

    // Display parameters and screen data to the remote screen of their
    // stream; keys and cursor updates to the remote screens. Modes other
    // than remote control, meeting, remote support and playback drop them,
    // as do those before the partner is known.
    virtual void RouteToRemoteDesktop(const std::shared_ptr<klhelper::BCommand>& command,
                                      std::uint32_t streamID);
    virtual void SendToAllRemoteDesktops(const std::shared_ptr<klhelper::BCommand>& command);
    // The session-wide part of display parameters (1, 26).
    void ReceivedDisplayParameters(const klhelper::BCommand& command);
    // In a playback, a screen command without a stream ID takes the ID of
    // the only remote screen; 0 when there is not exactly one.
    std::uint32_t AssignSingleStreamID(klhelper::BCommand& command);

public:
    // --- Widgets, presentation and the partner's sound around a change of
    // side (CClientWidgets.cpp). Main thread.
    // The session's control panel; none until the outgoing panel is set.
    std::shared_ptr<IControl> GetControl() const;
    void SetControl(std::shared_ptr<IControl> control);
    // The session's control panel, made (hidden) on first need; a panel
    // set before is kept.
    std::shared_ptr<IControl> GetOrCreateControl();
    void PostMeetingStart();
    // Runs the step on the main thread later while the controller lives;
    // without a main thread it logs that nothing `what` and does nothing.
    void PostStepToMainThread(void (CClient::*step)(), const wchar_t* what);
    // The widgets of the incoming session that turned into this one (a
    // change of direction) serve this session from now on, in its panel
    // (made when missing): each is shown again and moved over from its one
    // previous session. A widget without exactly one live previous session
    // is logged and stops the restore; widgets excluded from restores stay
    // behind.
    void RestoreServerWidgets(const std::vector<std::shared_ptr<IKLWidget>>& widgets);
    // The session leaves every widget it was attached to.
    void ReleaseWidgets();
    // Playing the partner's computer sound; without a receiver of the
    // media layer nothing plays (logged).
    void EnableRemoteAudio();
    void DisableRemoteAudio();
    // The session's own start of the partner's sound (after a change of
    // direction): in remote control while the user wants the partner's
    // sound ("MultiMedia\RemoteAudioReceiveEnabled"), and in meetings; only
    // with a receiver. The start is the activity "Initializing Audio".
    void StartRemoteAudio();
    bool IsRemoteAudioEnabled() const;
    // The user asked for the partner's computer sound: played when the
    // partner sends it (and a receiver exists), otherwise a box tells that
    // the feature is not available, with a link to more information. Main
    // thread; never waits for the box's answer.
    void ShowFeatureNotAvailable();
    // A session window's close question (title "IDS_INFORMATION"): the
    // record's first answer, Cancel and its second answer when it has one.
    // `result` hears the chosen answer's close mode, 0 for Cancel or a box
    // closed without answer, once, on the main thread. False, and nothing
    // shown, while the session's question is still open or when the record
    // has no first answer. The box closes with the session's other boxes.
    using CloseDialogResult = std::function<void(int value)>;
    bool ShowCloseDialog(const SCollabConfigCloseDialog& dialog, CloseDialogResult result);
    // The same question, waited for: the chosen answer's close mode, 0 for
    // Cancel, a box closed without answer or a question not asked (one is
    // open, no first answer).
    int ShowCloseDialogModal(const SCollabConfigCloseDialog& dialog);
    // A meeting's presentation state (0 running, 1 starting, 2 ended) and
    // whether the tabs' views are shown.
    void SetPresentationState(int state) { m_presentationState = state; }
    int GetPresentationState() const { return m_presentationState; }
    void SetTabViewsVisible(bool visible);
    bool AreTabViewsVisible() const { return m_tabViewsVisible; }

private:
    // The values the client's files share: the connection modes of a
    // session's playback and of remote support, the service as destination,
    // and the stop request on the client event (2 is what a timed-out wait
    // leaves).
    static constexpr std::uint32_t kPlaybackMode = 7;
    static constexpr std::uint32_t kRemoteSupportMode = 10;
    static constexpr std::uint32_t kServiceMask = 1;
    static constexpr std::int32_t kStopRequested = 1;

    void Route(const std::shared_ptr<klhelper::BCommand>& command, int depth);
    void RouteCombined(const klhelper::BCommand& command, int depth);
    void ToScreens(const std::shared_ptr<klhelper::BCommand>& command);
    bool ScreenCommandsPass() const;
    // Stores the mode without telling the tabs.
    void StoreTabDisplayMode(int mode);
    struct ScreenRouting;
    static std::shared_ptr<ScreenRouting> MakeScreenRouting();
    void ReceivedRemoteControlState(const klhelper::BCommand& command);
    void ReceivedFlushIntervalOrEcho(const klhelper::BCommand& command);
    void ReceivedInputOptions(const klhelper::BCommand& command);
    void ReceivedPartnerSessionState(const klhelper::BCommand& command);
    void ReceivedLockOptions(const klhelper::BCommand& command);
    // A whiteboard command goes to the whiteboards of this session only.
    void ForwardWhiteboardCommand(const klhelper::BCommand& command);
    void ReceivedRestoreRequest(const klhelper::BCommand& command);
    // Routed to the neighbours of the session (CClientForwarding.cpp).
    void ReceivedChatMessage(const std::shared_ptr<klhelper::BCommand>& command);
    void ForwardToDataTransceiver(const std::shared_ptr<klhelper::BCommand>& command);
    void OnDataTransceiverInit(const klhelper::BCommand& command);
    // After the partner's connection information: the window hears of it,
    // and a file-transfer session whose partner has no access control opens
    // its window on the main thread.
    void OpenFileTransferAfterConnectionInfo();
    // ShowFiletransfer on the main thread.
    void PostShowFiletransfer();
    void ShowFiletransferWindow();
    // In remote control, when the partner's screen may only be seen after
    // its confirmation (and the partner's session does not spare it).
    bool NeedsViewConfirmation() const;
    void ShowPartnerNotice(const wchar_t* captionId, const wchar_t* textId);
    // The partner's access-control support from its connection information:
    // an old partner is told once and the own record decides; a partner
    // without the second version may be asked to show its screen without
    // confirmation.
    void ReceivedAccessControlSupport(const klhelper::BCommand& command);
    void AskToViewWithoutConfirmation();
    void ForwardClientControl(const klhelper::BCommand& command);
    void ForwardRemoteAudio(const klhelper::BCommand& command);
    // The partner's screen-capture notice (56) at the panels of the tabs
    // that show a remote screen. 1 when handled.
    int ReceivedScreenCaptureNotice(const klhelper::BCommand& command);
    // The partner's secure desktop (20) started (param 0 true) or ended: a
    // notice at the first remote screen's panel; without any remote screen
    // the session ends with a box. 1 when handled.
    int ReceivedSecureDesktop(const klhelper::BCommand& command);
    // Switches a notice of the first remote screen's panel, if any.
    void ShowFirstPanelNotice(int kind, bool on);
    // The offer of an update is computed again whenever the partner's
    // information changes what it is computed from (Init).
    void WatchPartnerInformationForUpdate();
    bool MayPartnerChangeSides() const;
    void ReceivedAccessControlSettings(const klhelper::BCommand& command);
    bool HandleAccessAnswer(std::uint32_t subject, bool granted);
    // Parts of the info command: this side's identity; the quality and
    // cursor of a remote-control session (also told to the socket).
    void AddIdentityInfo(klhelper::BCommand& info);
    void AddQualityInfo(klhelper::BCommand& info);
    // The size of the local screen where the partner adapts to it; none
    // without a source.
    ViewSize LocalScreenSize() const;
    // A confirmation command without an answer: the partner asks this side.
    int ReceivedPartnerRequest(const klhelper::BCommand& command, std::uint32_t subject);
    // Logs the granted subject and sends the access record outside a meeting.
    void TakeGrantedAccess(std::uint32_t subject);
    void ShowRefusal(std::uint32_t subject);
    void AskToChangeSides(const klhelper::BCommand& command);
    int ReceivedHandoverRequest(const klhelper::BCommand& command);
    int ReceivedHandoverAnswer(const klhelper::BCommand& command, bool granted);
    void StoreSessionStateAfterHandover(bool showMyDesktop);
    void SetConnectionAccess(const klclientbase::RCAccessControl& record);
    bool SendAction(std::uint8_t type, std::uint32_t sessionValue);
    bool SendConfirmedAction(std::uint8_t type, std::uint32_t sessionValue,
                             const std::wstring& captionId);
    void RefuseDirectionChange(const klhelper::ParticipantIdentifier& partner);

    void ThreadMain();
    void WaitForParticipantManagerSync();
    void RunCommandLoop();
    void ReportEnd();

    mutable std::mutex m_stateMutex;  // observer, factories, thread object
    std::shared_ptr<CActivityObserver> m_activityObserver;
    ActivityObserverFactory m_observerFactory;
    std::shared_ptr<GuiTimerSource> m_idleTimers;
    std::shared_ptr<RcIdleTimeTracker> m_idleTracker;
    std::shared_ptr<CFileTransferWindowClient> m_fileTransferWindow;
    RemovedCallback m_removed;
    std::shared_ptr<klhelper::CThread> m_thread;
    std::mutex m_startMutex;
    std::timed_mutex m_stopMutex;
    bool m_threadStarted = false;

    klhelper::CEvent m_clientEvent{false};
    klhelper::CEvent m_participantSyncEvent{false};
    klhelper::CEvent m_threadEndedEvent{false};

    mutable std::shared_mutex m_tabMutex;
    std::vector<std::weak_ptr<ClientTabBase>> m_tabs;

    std::atomic<int> m_flushInterval{-1};
    std::atomic<bool> m_inputAllowed{true};
    const std::shared_ptr<ClientWindowValues> m_windowValues;
    std::atomic<int> m_endReason{0};
    std::atomic<bool> m_forceEnd{false};
    std::atomic<int> m_closed{0};
    std::atomic<bool> m_skipStartCommand{false};
    std::atomic<bool> m_leaveThread{false};
    std::atomic<bool> m_connectionInfoArrived{false};
    // 0 until the meeting's panel was set up, then 1.
    std::atomic<int> m_meetingPanelSetUp{0};
    std::atomic<std::int64_t> m_partnerParticipant{0};
    std::vector<boost::signals2::scoped_connection> m_managerConnections;
    const std::shared_ptr<ScreenRouting> m_screens;
    RestoreRequestSink m_restoreSink;                       // under m_stateMutex
    std::function<void(bool)> m_closeAfterPresenterChange;  // under m_stateMutex
    std::uint32_t m_grantedSubjects = 0;                    // bits, under m_stateMutex
    klclientbase::RCAccessControl m_effectiveAccess;        // under m_stateMutex
    // The partner's record from its access-control command; full access
    // until it arrives.
    klclientbase::RCAccessControl m_partnerAccess;  // under m_stateMutex
    std::atomic<bool> m_directionChangePending{false};
    std::atomic<bool> m_inputOptions[5] = {true, true, true, true, true};
    klclientbase::RCAccessControl m_ownAccess{0};  // under m_stateMutex
    std::atomic<bool> m_accessPending[13] = {};
    std::atomic<bool> m_fileTransferGranted{false};
    std::atomic<bool> m_disableInputGranted{false};
    std::atomic<bool> m_vpnGranted{false};
    std::atomic<bool> m_permissionSent{false};
    std::atomic<bool> m_reconnecting{false};
    std::atomic<bool> m_viewConfirmationBoxShown{false};
    LocalScreenSource m_localScreen;  // under m_stateMutex
    const std::shared_ptr<ClientRemoteState> m_remoteState;
    std::atomic<bool> m_partnerRemovesWallpaper{false};
    std::atomic<bool> m_partnerFlag23{false};
    std::atomic<bool> m_partnerFlag40{false};
    std::atomic<bool> m_partnerFlag57{false};
    std::atomic<bool> m_partnerFlag64{false};
    std::atomic<bool> m_partnerFlag7{false};
    std::atomic<bool> m_partnerFlag14{false};
    std::atomic<bool> m_partnerFlag37{false};
    std::atomic<bool> m_partnerFlag50{false};
    std::atomic<bool> m_partnerFlag70{false};
    std::atomic<std::uint32_t> m_partnerValue60{0};
    std::atomic<std::uint32_t> m_partnerValue69{0};
    std::wstring m_partnerPatternScreen;  // under m_stateMutex
    int m_meetingViewState = 2;           // under m_stateMutex
    std::shared_ptr<IControl> m_control;  // under m_stateMutex
    std::atomic<int> m_presentationState{2};
    std::atomic<bool> m_tabViewsVisible{true};
};

}  // namespace klgui
