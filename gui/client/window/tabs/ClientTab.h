#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "gui/client/window/tabs/ClientTabBase.h"
#include "session/IEventHandler.h"

namespace klgui
{

class CClient;
class ClientControlOSX;
class ClientWindowBase;
class ClientWindowMediator;
class CMessageBoxImpl;
class CRemoteDesktop;
class IControl;
class IKLWidget;

// One tab of the remote-control window: one remote screen of a session.
// It owns the window mediator (which owns the view of the remote screen,
// with its panel, and the window's controllers) and is the link that ties
// that panel to the session's remote screen. The session and the window are
// held weakly; every step that follows them does nothing once they are gone.
//
// Closing: the mediator reports that the session's windows closed
// (OnWindowClosed), and the tab then tells the process (event 1044), leaves
// the session's tab list, lets go of its remote screen (which the session
// then closes) and leaves its window. A tab that shows only a meeting's
// widgets closes the connections of its control panel and leaves the
// meeting (for everyone when the user chose so).
//
// Threads: made on the thread that makes the session's remote screen; the
// panel's flush on the client thread; the rest on the thread that closes or
// shows the session. A call never destroys the tab's caller.
class ClientTab : public ClientTabBase,
                  public klshared::IEventHandler,
                  private ClientTabRemoteDesktopLink,
                  public std::enable_shared_from_this<ClientTab>
{
public:
    // What a tab shows.
    enum Mode : int
    {
        kNoTab = 0,
        kRemoteControl = 1,
        kSessionPlayer = 2,
        kMeeting = 3,
        kRemoteSupport = 6,
        kMeetingWidgets = 8,
    };
    // The tab mode for a session's connection mode; kNoTab where a session
    // gets no tab (file transfer, VPN and the others).
    static int ModeForConnection(std::uint32_t connectionMode, bool allCapabilities);
    // 0 remote screens, 1 remote support, 2 the rest.
    static int GetTabKind(int mode);

    // With its mediator.
    static std::shared_ptr<ClientTab> Create(int mode, const std::weak_ptr<CClient>& session,
                                             const std::weak_ptr<ClientWindowBase>& window);
    ClientTab(int mode, std::weak_ptr<CClient> session, std::weak_ptr<ClientWindowBase> window);
    ~ClientTab() override;

    std::shared_ptr<CClient> GetClient() const { return m_session.lock(); }
    std::shared_ptr<ClientWindowBase> GetWindow() const { return m_window.lock(); }
    std::shared_ptr<ClientWindowMediator> GetMediator() const;
    int GetMode() const { return m_mode; }

    // The widget a tab that shows only a widget holds (the mediator's
    // standalone widget window shows it); held weakly, empty unless set.
    void SetWidget(const std::weak_ptr<IKLWidget>& widget);
    std::shared_ptr<IKLWidget> GetWidget() const;

    // 0 the partner's screen is shown, 1 not yet (or no more).
    void SetState(int state);
    int GetState() const { return m_state; }
    // The link's activation: the remote screen is known, and the tab
    // becomes its window's current tab (ClientWindowBase::ActivateTab).
    void Activate() override;
    // The window's current tab: the session's control panel is enabled (a
    // meeting's shows), the title follows. Another one is: the panel is
    // disabled.
    bool ActivateInWindow() override;
    void DeactivateInWindow() override;
    // Every open tab shows in its window.
    bool IsVisible() const override { return !m_closed; }
    // The remote-control window is in the Dock; false before it was made.
    bool IsWindowMiniaturized() const override;
    // The session's control panel or, for a tab that shows only a widget,
    // the panel of the widget's session.
    std::shared_ptr<IControl> GetControlForTab() const;
    // The session ends: the windows close when the mediator agrees (asked
    // of the user only with `ask`).
    void CloseWindow(bool ask);
    // The session's windows have closed.
    void OnWindowClosed(bool closeOthers);
    // The window's scaling: 1 or 3 scale the screen to the window.
    bool IsScaled() const override;
    void SetScalingMode(int mode) override;

    // ClientTabBase.
    bool IsClosed() const override { return m_closed; }
    bool FlushPendingMouseMove(int intervalMilliseconds) override;
    void Close(int reason) override;
    void Refresh() override;
    int GetContentMode() const override { return m_mode; }
    bool SetPanelNotice(int kind, bool on) override;
    std::shared_ptr<CRemoteDesktopPanel> GetRemoteDesktopPanel() const override;
    ClientTabRemoteDesktopLink* GetRemoteDesktopLink() override { return this; }
    void SetDisplayMode(int mode) override { SetState(mode); }
    // Kept, and the title made afresh on the windows' thread.
    void SetPartnerName(const std::wstring& name) override;
    std::wstring GetPartnerName() const;
    std::int64_t GetWindowNumber() const override;
    void ShowWindowIfHidden() override;
    void RequestClose(bool) override;
    void SetForceEndCollaboration(bool force) override;
    void UpdateRemoteDesktopSize() override;
    void ShowReconnectWindow() override;
    void HideReconnectWindow() override;
    // The partner's notices, each a box over the tab's window that the tab
    // keeps until it is hidden or replaced (ClientTabNotices.cpp).
    void ShowCannotGrabScreenMessage() override;
    void HideCannotGrabScreenMessage() override;
    void ShowScreenSharingHiddenMessage() override;
    void HideScreenSharingHiddenMessage() override;

    // The recorder's state changes of the tab's session.
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

private:
    void CreateMediator();
    // Runs `work` now on the main thread (or where there is none), else
    // hands it there holding the tab.
    void OnWindowsThread(std::function<void(ClientTab&)> work);
    static void PostCloseAllConnections(const std::shared_ptr<IControl>& control);
    // The remote screen the panel shows goes: the references between the
    // two are cleared.
    std::shared_ptr<CRemoteDesktop> DetachRemoteDesktop();

    bool IsActive() const override { return m_active; }

    // The control panel of the tab's session; none for a recording's tab.
    std::shared_ptr<ClientControlOSX> GetSessionPanel() const;

    const int m_mode;
    const std::weak_ptr<CClient> m_session;
    const std::weak_ptr<ClientWindowBase> m_window;
    std::atomic<int> m_state{1};
    mutable std::mutex m_mutex;
    std::shared_ptr<ClientWindowMediator> m_mediator;
    std::weak_ptr<IKLWidget> m_widget;
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_recorderEvents{false};
    std::shared_ptr<CMessageBoxImpl> m_cannotGrabBox;     // under m_mutex
    std::shared_ptr<CMessageBoxImpl> m_sharingHiddenBox;  // under m_mutex
    std::wstring m_partnerName;                           // under m_mutex
};

}  // namespace klgui
