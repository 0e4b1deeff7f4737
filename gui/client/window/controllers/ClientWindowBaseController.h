#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

class ClientWindowMediator;

// A size in points (the partner's pixels at one to one).
struct WindowSize
{
    double width = 0;
    double height = 0;

    bool operator==(const WindowSize& other) const
    {
        return width == other.width && height == other.height;
    }
    bool operator!=(const WindowSize& other) const { return !(*this == other); }
};

// The geometry of the remote-control window: it sizes the window to the
// partner's screen and keeps its aspect ratio, and switches between a
// scaled view (the partner's screen scaled into the window, never above its
// real resolution) and actual pixels. The window's content is the view of
// the remote screen with the toolbar, when there is one, above it.
//
// Threads: the main thread; the headless window itself takes calls from
// any thread. The mediator is held weakly and forgotten on ResetMediator.
class ClientWindowBaseController : public std::enable_shared_from_this<ClientWindowBaseController>
{
public:
    enum ScalingMode : int
    {
        kScaled = 1,
        kActualPixels = 2,
    };

    // The factor that fits `original` into `available`: 1 when it fits;
    // otherwise by the height when H × available width exceeds W ×
    // available height, else by the width. 1 for an empty size.
    static double MaxScalingFactor(WindowSize original, WindowSize available);

    explicit ClientWindowBaseController(const std::weak_ptr<ClientWindowMediator>& mediator);
    virtual ~ClientWindowBaseController();
    ClientWindowBaseController(const ClientWindowBaseController&) = delete;
    ClientWindowBaseController& operator=(const ClientWindowBaseController&) = delete;

    const std::shared_ptr<klplatform::HeadlessWindow>& GetWindow() const { return m_window; }
    std::shared_ptr<ClientWindowMediator> GetMediator() const;
    virtual void ResetMediator();

    // The full-screen presentation options the window asks for.
    static constexpr unsigned kPresentationAutoHideDock = 4;
    static constexpr unsigned kPresentationFullScreen = 1024;
    static constexpr unsigned kPresentationAutoHideToolbar = 2048;

    // Where the window may lie (the screen's visible frame; in full screen
    // or while entering it the whole screen) and what the window needs
    // around its view (the toolbar's height while shown and the status
    // bar's). The toolbar's height is part of the border in every state, so
    // the full-screen limit is the whole screen, not the screen without it.
    virtual klplatform::WindowFrame MaxFrameRect() const;
    WindowSize BorderSize() const;
    double CalcToolbarHeight() const;
    // The factor for the partner's real resolution in the available area.
    double GetMaxScalingFactor() const;

    WindowSize GetRemoteDesktopSize() const;
    WindowSize GetOriginalRemoteSize() const;
    int GetScalingMode() const;
    void SetScalingMode(int mode);
    bool HasToolbar() const;
    virtual void SetHasToolbar(bool hasToolbar);
    // The view of the remote screen inside the window's content.
    WindowSize GetViewSize() const;

    // The remote screen's bitmap changed: takes the new bitmap size and the
    // partner's real resolution from the view mediator; a size change from
    // the partner scaling its picture keeps the window's size. The first
    // size of a session shown in this window brings it to the front.
    void UpdateRemoteDesktopSize();
    void UpdateWindowSize();
    void UpdateScalingMode();
    // The user resized the view: the partner is told its new size (scaled
    // modes only).
    void UserChangeClientView();

    // Full screen, in the window system's order: not in full screen,
    // entering (WindowWillEnterFullScreen), in full screen
    // (WindowDidEnterFullScreen), and back (WindowDidExitFullScreen). The
    // headless window system takes each step at once; a transition that is
    // still entering ignores another toggle. In full screen the window covers
    // the screen, the partner's screen is scaled into it and the toolbar hides
    // itself when the partner's screen is too tall for both (AutoHideToolbar).
    void ToggleFullScreen();
    bool IsFullScreen() const;
    bool IsDuringEnterFullScreen() const;
    bool AutoHideToolbar() const;
    bool CloseSessionAfterFullscreen() const;
    void WindowWillEnterFullScreen();
    void WindowDidEnterFullScreen();
    void WindowDidExitFullScreen();
    // The options a full-screen window uses: with the toolbar auto-hidden
    // (and the Dock) when the partner's bitmap and the toolbar are taller
    // than the screen, which sets AutoHideToolbar; always full screen.
    unsigned WillUseFullScreenPresentationOptions(unsigned proposed);
    // In full screen with the toolbar auto-hidden, the pointer at the top
    // edge brings the toolbar back over the picture (true) until the pointer
    // goes back into the picture (false). Outside full screen it does
    // nothing.
    void RevealToolbar(bool revealed);
    bool IsToolbarRevealed() const;
    // In full screen: leaves it, and closes the window (asking the mediator)
    // once it has left, without resizing it first; otherwise asks and closes.
    void CloseAfterLeavingFullScreen();

    // Shows the window and brings it to the front.
    void BringToFront();
    // Shows the window and lists it in the Windows menu; OrderOut and Close
    // take it off.
    void ShowWindow();
    void OrderOut();
    bool IsVisible() const;
    // The title bar's close button: asks the mediator first.
    bool WindowShouldClose();
    // Closes the window; the mediator learns of it in any case. In full
    // screen the window leaves it first and closes at once.
    void Close();

protected:
    // Something the window prints changed.
    virtual void StateChanged() {}
    // The window's frame changed: the toolbar follows.
    virtual void FrameChanged() {}
    // The window entered, is entering or left full screen, or the toolbar's
    // auto-hiding changed.
    virtual void FullScreenChanged() {}
    // Whether the toolbar is hidden by full screen now.
    bool IsToolbarHiddenByFullScreen() const;

private:
    void RemoteDesktopSizeChanged(WindowSize old, WindowSize now);
    // The place and size a person last gave the window ("ClientWindowRect"),
    // kept inside the screen's visible frame; once, when it is first shown
    // with a size.
    void RestorePlace();
    void SetViewFrame(WindowSize size);

    std::weak_ptr<ClientWindowMediator> m_mediator;
    const std::shared_ptr<klplatform::HeadlessWindow> m_window;

    mutable std::mutex m_mutex;
    WindowSize m_remoteDesktopSize;
    WindowSize m_originalRemoteSize;
    WindowSize m_viewSize;
    int m_scalingMode = kScaled;
    bool m_placeRestored = false;
    bool m_hasToolbar = false;
    bool m_resizedByUser = false;
    bool m_sizeUpdateCausedByServerScaling = false;
    bool m_closed = false;
    bool m_fullScreen = false;
    bool m_duringEnterFullScreen = false;
    bool m_closeSessionAfterFullscreen = false;
    bool m_autoHideToolbar = false;
    bool m_toolbarRevealed = false;
    // Close is leaving full screen: the exit neither resizes nor closes again.
    bool m_closingFromFullScreen = false;
    // The frame before full screen, which the window takes back after it.
    klplatform::WindowFrame m_frameBeforeFullScreen;
};

}  // namespace klgui
