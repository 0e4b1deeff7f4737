#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace klgui
{

class ClientTab;
class CRemoteDesktopPanel;

// The link between a tab and the remote screen it shows: it keeps the
// tab's remote-screen panel and the tab itself (weakly: the tab owns its
// link), both set by the tab while it sets up its window mediator; it takes
// the tab once the screen's display parameters are known and becomes active
// when the tab shows the screen.
//
// Threads: same threads as the tab; the panel and the tab are kept under a
// mutex of their own (the tab sets them on the main thread, the remote
// screen's thread takes the tab). Nothing here calls back into the caller.
class ClientTabRemoteDesktopLink
{
public:
    virtual ~ClientTabRemoteDesktopLink() = default;

    // Replaces the tab the link keeps by a copy of `tab`.
    void SetClientTab(const std::weak_ptr<ClientTab>& tab);
    std::shared_ptr<ClientTab> GetClientTab() const;
    void SetPanel(std::shared_ptr<CRemoteDesktopPanel> panel);
    std::shared_ptr<CRemoteDesktopPanel> GetPanel() const;

    // The remote screen the panel shows is shown in the link's tab from now
    // on: it refers to that tab. Nothing without a panel, a screen in it or
    // a tab.
    virtual void TakeTab();
    virtual bool IsActive() const = 0;
    virtual void Activate() = 0;

private:
    mutable std::mutex m_linkMutex;
    std::weak_ptr<ClientTab> m_tab;
    std::shared_ptr<CRemoteDesktopPanel> m_panel;
};

// One tab of the remote-control window as the session controller drives it:
// its remote screen panel keeps the latest local mouse position, and the
// controller's client thread asks it to send that position at a minimum
// spacing. The window's tabs implement it.
//
// Threads: FlushPendingMouseMove runs on the client thread; Close and
// Refresh on the thread that ends or refreshes the session (the window
// posts its own work to the main thread). None may destroy the controller.
class ClientTabBase
{
public:
    virtual ~ClientTabBase() = default;

    virtual bool IsClosed() const = 0;
    // Sends the pending mouse position when it differs from the last one
    // sent and more than `intervalMilliseconds` have passed since then;
    // true while such a position still waits for that spacing.
    virtual bool FlushPendingMouseMove(int intervalMilliseconds) = 0;
    // The session ends (argument 0).
    virtual void Close(int reason) = 0;
    virtual void Refresh() = 0;
    // What the tab shows; 1, 2 and 3 are remote screens.
    virtual int GetContentMode() const = 0;
    // Switches a notice of the tab's remote-screen panel (1 the partner
    // cannot capture its screen, 3 screen sharing hidden on the partner);
    // false when the panel is gone.
    virtual bool SetPanelNotice(int kind, bool on) = 0;

    // The remote-screen panel and its link; none for tabs without a remote
    // screen.
    virtual std::shared_ptr<CRemoteDesktopPanel> GetRemoteDesktopPanel() const { return nullptr; }
    virtual ClientTabRemoteDesktopLink* GetRemoteDesktopLink() { return nullptr; }
    // Whether the tab is set up to show its content.
    virtual bool IsReady() const { return true; }
    // A participant joined the session of a remote-control tab: its name,
    // for the tab's title. Any thread.
    virtual void SetPartnerName(const std::wstring&) {}
    // The window makes this tab its current one (its session's control
    // panel is enabled), or another one instead (the panel gives way).
    // Through ClientWindowBase::ActivateTab, which answers whether the tab
    // took it.
    virtual bool ActivateInWindow() { return false; }
    virtual void DeactivateInWindow() {}
    // Whether the tab shows in its window; whether its window is in the
    // Dock. Asked by the window for all of its tabs.
    virtual bool IsVisible() const { return false; }
    virtual bool IsWindowMiniaturized() const { return false; }
    // 1 while the session is being set up or ends, 0 while it runs.
    virtual void SetDisplayMode(int) {}
    // The remote screen fitted into the window (scaling mode 1) or shown
    // at its original size (2).
    virtual bool IsScaled() const { return false; }
    virtual void SetScalingMode(int) {}
    // The number of the window the tab is in; local key events carry it.
    virtual std::int64_t GetWindowNumber() const { return 0; }
    virtual void ShowWindowIfHidden() {}
    // The remote screen's bitmap or the partner's resolution changed; the
    // window resizes on the main thread.
    virtual void UpdateRemoteDesktopSize() {}
    // The remote screen goes away: the content closes, then the tab asks to
    // close (the flag: the session ends with it).
    virtual void CloseContent() {}
    virtual void RequestClose(bool) {}
    // Whether the session that closes with the tab's windows ends for every
    // participant (the panel's close decided so) or is only left.
    virtual void SetForceEndCollaboration(bool) {}

    // The notices of the remote-screen panel, on the main thread: the
    // partner cannot capture its screen, the session reconnects, screen
    // sharing is hidden on the partner.
    virtual void ShowCannotGrabScreenMessage() {}
    virtual void HideCannotGrabScreenMessage() {}
    virtual void ShowReconnectWindow() {}
    virtual void HideReconnectWindow() {}
    virtual void ShowScreenSharingHiddenMessage() {}
    virtual void HideScreenSharingHiddenMessage() {}
};

}  // namespace klgui
