#pragma once

#include <cstdint>
#include <memory>

#include "app/events/NotificationCenter.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace boost
{
namespace signals2
{
class scoped_connection;
}
}  // namespace boost

namespace klgui
{

class StandaloneWindowDelegate;
class DontGrabThisWindow;
class WidgetBaseViewController;

// Shows one widget's box in a window of its own instead of a control panel:
// a small floating window without a title bar (the box dragged out of its
// panel; its header stays) or, with a delegate, a titled window of an
// outgoing session's client window (the box without its header, the
// window's title the session's). In the window layer the window is the
// box's own window, undocked and shown as a top-level window; `close` on
// it closes it, as the widget's Close does. The layer's frames are a
// window's content (a title bar adds nothing to them), so the window's
// frame is the box's.
//
// The window follows the widget: its size (WidgetSizeChangedNotification),
// its expansion (a collapsed widget's window cannot be resized), and it
// closes when the widget closes (WidgetCloseNotification) or is taken back
// into a panel (WidgetStandaloneWindowControllerCloseWindowNotification).
// While it is shown it is kept out of the meeting's screen sharing and out
// of the partner's screen image.
//
// Lifetime: the creator lets the controller hold itself (SetInstance) and
// shows the window; when the window closes the controller queues the
// release of that reference to the main thread, so it ends after the close
// has finished. The delegate is held weakly.
//
// Threads: the main thread. No callback destroys the controller while it
// runs (the self reference goes on a later turn).
class WidgetStandaloneWindowController
    : public std::enable_shared_from_this<WidgetStandaloneWindowController>
{
public:
    // The level of floating windows (above ordinary ones).
    static constexpr int kFloatingWindowLevel = 3;

    // A floating window without a title bar, its bottom left at (x, y).
    WidgetStandaloneWindowController(std::shared_ptr<WidgetBaseViewController> widget, double x,
                                     double y);
    // A titled window when `delegate` is alive, else a floating one.
    WidgetStandaloneWindowController(std::shared_ptr<WidgetBaseViewController> widget,
                                     std::weak_ptr<StandaloneWindowDelegate> delegate, double x,
                                     double y);
    ~WidgetStandaloneWindowController();
    WidgetStandaloneWindowController(const WidgetStandaloneWindowController&) = delete;
    WidgetStandaloneWindowController& operator=(const WidgetStandaloneWindowController&) = delete;

    // The controller's reference to itself; empty lets it go.
    void SetInstance(std::shared_ptr<WidgetStandaloneWindowController> instance);
    std::shared_ptr<WidgetStandaloneWindowController> GetInstance() const;

    // Shows the window and keeps it out of the meeting's screen sharing.
    void ShowWindow();
    // Closes the window (asking no one): the widget's window is hidden and
    // WindowWillClose runs, also when the window was never shown.
    void Close();
    // The window's title-bar close: closes when WindowShouldClose allows.
    void PerformClose();
    // Forgets the delegate: nothing calls it any more.
    void ResetDelegate();
    bool IsTitled() const { return m_titled; }
    bool IsClosed() const { return m_closed; }

    // Replaces the widget shown (empty: none); the old one is no longer
    // followed.
    void SetWidget(std::shared_ptr<WidgetBaseViewController> widget);
    std::shared_ptr<WidgetBaseViewController> GetWidget() const { return m_widget; }
    // The window (the widget's box window); empty without a widget.
    std::shared_ptr<klplatform::HeadlessWindow> GetWindow() const { return m_window; }

    // Window delegate methods.
    // Always without a delegate; else the delegate's ShouldCloseWindow(true).
    bool WindowShouldClose();
    void WindowWillClose();
    // The user resized the window to `width` × `height`, kept within the
    // window's constraints, its top edge in place.
    void Resize(double width, double height);
    // A floating window's new size becomes the widget's size outside a
    // panel; a window reaching above the visible screen moves down.
    void WindowDidResize();

    // Makes the dragged-out boxes of every panel open in a window of this
    // kind (the program's start-up calls it; empty leaves them in place).
    static void InstallAsStandaloneWindowOpener();

    // The window's size limits as the widget's expansion sets them.
    double GetMinimumWidth() const { return m_minimumWidth; }
    double GetMinimumHeight() const { return m_minimumHeight; }
    double GetMaximumWidth() const { return m_maximumWidth; }
    double GetMaximumHeight() const { return m_maximumHeight; }
    // The resize indicator shows exactly while the widget is expanded.
    bool ShowsResizeIndicator() const { return m_showsResizeIndicator; }

private:
    void InstallWidget();
    void UninstallWidget();
    // The window lets go of the box: off the sharing lists, back to an
    // ordinary window, hidden unless a panel took the box back.
    void LeaveWindow();
    void WidgetClosed();
    void WidgetWasResized();
    void ExpansionChanged();
    void UpdateWindowConstraints();
    // Whether the notification's object is the widget shown.
    bool IsFromWidget(const Notification& notification) const;

    const bool m_titled;
    std::weak_ptr<StandaloneWindowDelegate> m_delegate;
    std::shared_ptr<WidgetStandaloneWindowController> m_instance;
    std::shared_ptr<WidgetBaseViewController> m_widget;
    std::shared_ptr<klplatform::HeadlessWindow> m_window;
    klplatform::WindowFrame m_origin;
    std::unique_ptr<DontGrabThisWindow> m_dontGrabThisWindow;
    std::unique_ptr<boost::signals2::scoped_connection> m_titleConnection;
    NotificationCenter::ObserverId m_closeObserver = 0;
    NotificationCenter::ObserverId m_standaloneCloseObserver = 0;
    NotificationCenter::ObserverId m_sizeObserver = 0;
    NotificationCenter::ObserverId m_expansionObserver = 0;
    bool m_shown = false;
    bool m_closed = false;
    bool m_blackListed = false;
    bool m_resizing = false;
    double m_minimumWidth = 0;
    double m_minimumHeight = 0;
    double m_maximumWidth = 0;
    double m_maximumHeight = 0;
    bool m_showsResizeIndicator = false;
};

}  // namespace klgui
