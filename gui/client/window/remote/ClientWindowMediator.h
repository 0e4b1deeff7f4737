#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "gui/client/window/remote/ClientRemoteProperties.h"
#include "gui/widgets/standalone/StandaloneWindowDelegate.h"

namespace klshared
{
class CConnectParam;
}

namespace klgui
{

class CClient;
class ClientTab;
class ClientViewMediator;
class ClientWindowController;
class DisplayQualitySettings;
class WidgetBaseViewController;
class WidgetStandaloneWindowController;

// Stands between one tab of an outgoing session and the windows that show
// it: it makes the remote-control window when the session is first shown
// there, switches between the windows as the display mode changes, runs the
// close sequence, and turns every action of the window, its toolbar and its
// menus into a call on the session. The window controllers hold it weakly
// and reach the session only through it; it reaches the session only
// through its tab, so every call does nothing once tab or session are gone.
//
// Made only through Create. Threads: the display mode may be set from any
// thread (the headless window model takes calls from any thread); the
// actions and queries come from the main thread. The mediator's own state
// is under its mutex, which is never held while a window, a controller or
// the session is called.
class ClientWindowMediator : public StandaloneWindowDelegate,
                             public std::enable_shared_from_this<ClientWindowMediator>
{
public:
    enum DisplayMode : unsigned
    {
        kDisplayClientWindow = 0,
        kDisplayWaitingRoom = 1,
        kDisplayWidgetWindow = 2,
        kDisplayNone = 3,
    };
    // Connection modes the window tells apart.
    static constexpr std::uint32_t kRemoteControlMode = 1;
    static constexpr std::uint32_t kSessionPlayerMode = 7;
    static constexpr std::uint32_t kMeetingMode = 9;
    static constexpr std::uint32_t kRemoteSupportMode = 10;

    // Where the partner-side values are applied; the application's main
    // thread dispatcher when empty. Tests set one.
    static void SetMainThreadPoster(ClientRemoteProperties::MainThreadPoster poster);
    // Runs the work on the main thread through that poster.
    static void PostToMainThread(std::function<void()> work);

    static std::shared_ptr<ClientWindowMediator> Create(const std::weak_ptr<ClientTab>& tab,
                                                        const std::shared_ptr<CClient>& client);
    ~ClientWindowMediator() override;
    ClientWindowMediator(const ClientWindowMediator&) = delete;
    ClientWindowMediator& operator=(const ClientWindowMediator&) = delete;

    // The session through the tab; empty once either has gone.
    std::shared_ptr<CClient> Client() const;
    std::shared_ptr<klshared::CConnectParam> ConnectParam() const;
    const std::shared_ptr<ClientRemoteProperties>& GetClientRemoteProperties() const
    {
        return m_remoteProperties;
    }
    const std::shared_ptr<ClientViewMediator>& GetClientViewMediator() const
    {
        return m_viewMediator;
    }
    std::shared_ptr<ClientWindowController> GetClientWindowController() const;
    // The window of display mode 2: the tab's widget alone, titled with the
    // session's title; empty before the first switch to that mode.
    std::shared_ptr<WidgetStandaloneWindowController> GetWidgetStandaloneWindowController() const;
    // The view controller of the widget the tab holds; empty when the tab
    // or its widget is gone.
    std::shared_ptr<WidgetBaseViewController> Widget() const;

    // 0 the remote-control window, 1 the waiting room, 2 the standalone
    // widget window, 3 none (see DisplayMode). Mode 2 works on the main
    // thread, the setter waiting for it.
    void SetDisplayMode(unsigned mode);
    unsigned GetDisplayMode() const;
    // The waiting room's window belongs to the waiting-room code: it is
    // told to show (true) or hide (false) when the display mode switches.
    using WaitingRoomHook = std::function<void(const std::shared_ptr<ClientWindowMediator>&, bool)>;
    static void SetWaitingRoomHook(WaitingRoomHook hook);

    // The session's title for the tab's kind; announced when it changes.
    std::string GetTitle() const override;
    void UpdateTitle();
    boost::signals2::connection ConnectTitleChanged(const std::function<void()>& slot) override;

    bool IsWindowVisible() const;
    void ShowReconnectWindow();
    void HideReconnectWindow();

    // The close sequence: whether the window may close, closing every
    // window of the session, and the windows' report that they closed (the
    // first one tells the tab).
    // True at once once closing, without `ask`, without a session and for
    // connection modes other than 1, 9 and 10. Otherwise a session of
    // several participants asks whether to leave it or end it for
    // everybody (the latter sets IsForceEndCollaboration); Cancel answers
    // false, and so does a second question while one is on screen. The
    // question waits on the main loop: the main thread.
    bool ShouldCloseWindow(bool ask) override;
    void CloseWindows();
    void WindowDidClose(bool closeOthers) override;
    bool IsClosing() const;
    // Announced once, when the first window of the session reported that
    // it closed, before the tab hears of it.
    boost::signals2::connection ConnectWindowsClosed(const std::function<void()>& slot);
    bool IsForceEndCollaboration() const { return m_forceEndCollaboration; }
    void SetForceEndCollaboration(bool force) { m_forceEndCollaboration = force; }
    bool IsRecording() const { return m_recording; }
    // The recorder of session `sessionId` changed state (1 recording).
    void SessionRecorderStateChanged(std::uint32_t sessionId, int state);

    // Queries: false, 0 or empty without a session.
    bool IsInputAllowed() const;
    bool IsRemoteControlMode() const;
    bool IsSessionPlayerMode() const;
    bool IsMeetingMode() const;
    bool IsRemoteSupportMode() const;
    bool IsMultiRemoteControlAllowed() const;
    // Empty for a negative index or without a session.
    std::string NameForMonitorWithIndex(int index) const;
    // A copy of the session's display-quality settings.
    std::shared_ptr<DisplayQualitySettings> QualitySettings() const;

    // User actions; nothing without a session.
    // The session's widget of the type (1 chat, 2 audio conference, 8
    // video, 128 whiteboard, 1024 file share), made when it has none.
    void OpenWidget(int type);
    void OpenFileTransfer();
    void RefreshRemoteScreen();
    void RequestRemoteControl();
    void RequestDirectionChange();
    void SendRemoteUpdate();
    void SendCtrlAltDelete();
    void SendRemoteLogoff();
    void SendRemoteReboot();
    void SendRemoteSafeReboot();
    void SendLockWorkstation();
    void SendWindowsUIEvent(std::uint32_t event);
    void SendShowRemoteCursor(bool show);
    void SendSingleWindowActive(bool active);
    void SendAutoLockOnSessionEnd(bool lock);
    void SendRemoteAudioEnabled(bool enabled);
    void SendDisableServerInput();
    void SendShowBlackScreen();
    void SetQualitySettings(const DisplayQualitySettings& settings);
    // 1 scaled to the window, 2 actual pixels.
    void SetScaled(bool scaled);
    // The connection-information window (its own code); logged when none
    // is installed.
    using ConnectionInfoHook = std::function<void(const std::shared_ptr<ClientWindowMediator>&)>;
    static void SetConnectionInfoHook(ConnectionInfoHook hook);
    void OpenConnectionInfo();
    // The session-comment popover (its own code), shown from the toolbar's
    // "comment" item; logged when none is installed.
    static void SetSessionCommentHook(ConnectionInfoHook hook);
    void OpenSessionComment();

    // The tab lets go of the mediator: nothing calls back into it from now
    // on; subscribers of OnReset are told first.
    void ResetMediator();
    boost::signals2::connection ConnectReset(const std::function<void()>& slot);

private:
    ClientWindowMediator(const std::weak_ptr<ClientTab>& tab,
                         const std::shared_ptr<CClient>& client);
    std::uint32_t ConnectionMode() const;
    std::shared_ptr<ClientWindowController> MakeClientWindowController();
    // Display mode 2 on the main thread.
    void ShowWidgetStandaloneWindow();

    const std::weak_ptr<ClientTab> m_tab;
    const std::shared_ptr<ClientRemoteProperties> m_remoteProperties;
    const std::shared_ptr<ClientViewMediator> m_viewMediator;

    mutable std::mutex m_mutex;
    std::shared_ptr<ClientWindowController> m_clientWindowController;
    std::shared_ptr<WidgetStandaloneWindowController> m_widgetStandaloneWindowController;
    unsigned m_displayMode = kDisplayClientWindow;
    std::string m_title;
    bool m_closing = false;
    // The leave-or-end question is on screen.
    bool m_asking = false;
    std::atomic<bool> m_recording{false};
    std::atomic<bool> m_forceEndCollaboration{false};

    boost::signals2::signal<void()> m_titleChanged;
    boost::signals2::signal<void()> m_reset;
    boost::signals2::signal<void()> m_windowsClosed;
};

}  // namespace klgui
