#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/system/CSize.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

class KLWidgetMediator;
class WidgetCommonViewController;

// The box of one widget: a window of the window layer docked in its control
// panel (or standing alone, WidgetStandaloneWindowController) with a header
// (the widget's title, the flashing, the menu, Collapse/Expand and Close)
// above the widget's content. The base of every widget's own view
// controller (KLWidgetChatViewController …); the common part of the header
// and the expansion state is WidgetCommonViewController.
//
// It posts, through the application's NotificationCenter, with the view
// controller as userInfo "object" (a std::weak_ptr<WidgetBaseViewController>):
// "WidgetExpansionStateChangedNotification", "WidgetSizeChangedNotification",
// "WidgetCloseNotification",
// "WidgetStandaloneWindowControllerCloseWindowNotification" and
// "ArrangeWidgetsNotification".
//
// Threads: the main thread.
class WidgetBaseViewController : public std::enable_shared_from_this<WidgetBaseViewController>
{
public:
    static constexpr double kHeaderHeight = 27.0;
    static constexpr const char* kExpansionChangedNotification =
        "WidgetExpansionStateChangedNotification";
    static constexpr const char* kSizeChangedNotification = "WidgetSizeChangedNotification";
    static constexpr const char* kCloseNotification = "WidgetCloseNotification";
    static constexpr const char* kStandaloneCloseNotification =
        "WidgetStandaloneWindowControllerCloseWindowNotification";
    static constexpr const char* kArrangeNotification = "ArrangeWidgetsNotification";
    // The userInfo key of the notifications' view controller.
    static constexpr const char* kNotificationObject = "object";
    // The pasteboard type of a dragged box, and the drag's end operations.
    static constexpr const char* kDraggingType = "com.kolmarinth.dragging.widget";
    static constexpr int kDragOperationNone = 0;
    static constexpr int kDragOperationMove = 16;
    static constexpr int kDragOperationDelete = 32;
    // The buttons of the box's header (its section header view), which
    // prints as "Header: <title> (expanded|collapsed[, hidden][, flashing])".
    static constexpr const char* kCollapseButton = "Collapse";
    static constexpr const char* kExpandButton = "Expand";
    static constexpr const char* kCloseButton = "Close";
    static constexpr const char* kHeaderLabel = "Header";
    // The header's menu button (its printed name; the verb "choose <box>
    // Functions > <entry>" chooses from the menu it opens).
    static constexpr const char* kMenuButton = "Functions";

    // Who opens a standalone window for a box dragged out of every panel,
    // with the window's origin (the standalone widget window installs it).
    using StandaloneWindowOpener = std::function<void(
        const std::shared_ptr<WidgetBaseViewController>& controller, double x, double y)>;
    static void SetStandaloneWindowOpener(StandaloneWindowOpener opener);

    // `viewName` names the widget's content (the nib of its kind); the
    // content is `contentSize` points large.
    WidgetBaseViewController(std::string viewName, std::weak_ptr<KLWidgetMediator> mediator,
                             bool resizable, bool expanded, CSize contentSize);
    virtual ~WidgetBaseViewController();
    WidgetBaseViewController(const WidgetBaseViewController&) = delete;
    WidgetBaseViewController& operator=(const WidgetBaseViewController&) = delete;

    // The window the box is drawn in: docked in a panel's window
    // (HeadlessWindow::SetDockPanel) or standing alone. Made on first use.
    std::shared_ptr<klplatform::HeadlessWindow> GetWidgetWindow();
    std::shared_ptr<KLWidgetMediator> GetWidgetMediator() const;
    void ResetWidgetMediator();
    const std::string& GetViewName() const;

    // The panel's window controller docks the box in the panel's window
    // (its window number; 0 undocks). Docking shows the header again and
    // makes the box draggable.
    void DockInPanel(std::int64_t panelWindowNumber);
    // The widget goes: the box leaves its panel and is no longer shown.
    void RemoveFromPanel();

    bool IsHidden() const;
    void SetHidden(bool hidden);
    bool IsExpanded() const;
    void SetExpanded(bool expanded);
    // Docked in a control panel's window.
    bool IsDocked() const;
    bool IsResizable() const;
    bool IsDraggable() const;
    void SetDraggable(bool draggable);
    bool IsDockable() const;
    void SetDockable(bool dockable);
    bool IsFullscreen() const;
    void SetFullscreen(bool fullscreen);
    bool IsHeaderHidden() const;
    void SetHeaderHidden(bool hidden);
    // The title of the box's window when it is not the widget's (a
    // standalone window of a client window shows the session's); empty
    // gives the widget's back.
    void SetWindowTitle(const std::string& title);

    // When the widget was last expanded; time_point::max() while collapsed.
    std::chrono::system_clock::time_point GetLastExpansionDate() const;

    // The content's size (a widget changes it as its content grows); a
    // larger content also raises the standalone size.
    double GetWidgetContentWidth() const;
    double GetWidgetContentHeight() const;
    void SetWidgetContentWidth(double width);
    void SetWidgetContentHeight(double height);
    double GetWidgetHeaderHeight() const;
    CSize GetMinimumWidgetSize() const;
    CSize GetWidgetSize() const;
    virtual CSize GetDefaultStandaloneWidgetSize() const { return {}; }
    double GetStandaloneWidgetWidth() const;
    double GetStandaloneWidgetHeight() const;
    void SetStandaloneWidgetWidth(double width);
    void SetStandaloneWidgetHeight(double height);
    // The box's frame in its window (origin bottom left).
    void SetWidgetFrame(const klplatform::WindowFrame& frame);
    klplatform::WindowFrame GetWidgetFrame() const;

    // The box's background colour by name; a widget with a background of
    // its own overrides it.
    static constexpr const char* kDefaultBackgroundColour = "KLColorWidgetDefaultBackgroundColor";
    virtual std::string GetWidgetBackgroundColour() const { return kDefaultBackgroundColour; }
    bool HasDefaultBackgroundColour() const
    {
        return GetWidgetBackgroundColour() == kDefaultBackgroundColour;
    }

    // The header's actions.
    void CloseWidget();
    void ToggleWidgetState();
    // The header flashes `count` seconds, 0.5 s a change; a click into the
    // widget stops it.
    void FlashTitle(int count);
    void StopFlashTitle();
    bool IsFlashing() const;
    virtual void UpdateWidgetSize() {}
    virtual void WidgetDidChangeScreen() { UpdateWidgetSize(); }

    // A drag of the box starts at (x, y) of the box; a box that stands
    // alone leaves the screen while it is dragged.
    void DraggingBegan(double x, double y);
    // The drag ended at (x, y) on the screen: on the trash (operation 32)
    // the widget closes; outside every panel (0) a standalone window opens
    // there; any other operation (a panel took it) only ends a standalone
    // window.
    void DraggingEnded(double x, double y, int operation);

    // The common part reports: the state changed (the mediator tells the
    // widget, then observers hear it), and the box's lines changed.
    void WidgetExpansionStateChanged();
    void RefreshBox();
    // Posts `name` with this view controller as its object.
    void PostWidgetNotification(const char* name);

    WidgetCommonViewController& GetCommonViewController();

protected:
    // The widget's own lines in its box (its content), printed below the
    // header.
    virtual void BuildContent(klplatform::HeadlessWindow& /*window*/) {}

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace klgui
