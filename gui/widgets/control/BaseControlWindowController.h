#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "gui/widgets/control/IControl.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{
class HeadlessView;
class TextView;
class ButtonView;
class ImageButtonView;
}  // namespace klplatform

namespace klgui
{

class BaseControlMediating;
class ControlPanelButtonBar;
class GuiTimer;
class GuiTimerSource;
class WidgetBaseViewController;

// The control panel's window: a narrow floating window at the right edge of
// the screen with a header (the kind of session and the partner), the button
// bar (a button per widget the sessions offer, the functions menu button
// "Menu" and "Close"), the strip's button that shrinks the panel to the
// 26-point strip at the screen's edge and restores it, and below them the
// widget area, in which the boxes of the panel's widgets
// (WidgetBaseViewController) are stacked top to bottom in the panel's order.
//
// A box is a window of its own docked in this window (the box's DockInPanel,
// HeadlessWindow::SetDockPanel) and shown; this window's docked-window order
// (SetDockedWindows) is the panel's order, so it prints and draws the boxes
// in that order. Each box's window frame is its place in this window (origin
// bottom left of the window's content). The window is as tall as its boxes
// plus a fixed allowance; it keeps its top edge, never leaves the screen at
// the bottom, and when it would reach above the screen's top the box
// expanded longest ago collapses instead.
//
// Every change of the list asks for an arrangement; the asks are coalesced:
// the arrangement runs once, on a zero-delay timer of the timer source (the
// main loop's in the program), with the box that changed last. The functions
// menu is the window's menu "Functions", built from the mediator's entries
// whenever the menu button is pressed (and when the bar is built or the
// window shown): kinds 1 and 2 at its top, 3 with a submenu that takes the
// kinds 4 to 6 following it; 7 (a separator, which the window layer's menus
// do not draw) and other kinds are left out.
//
// The window talks to its panel only through the mediator, which it holds
// weakly; the mediator owns the window controller.
//
// Threads: the main thread for everything that touches the boxes, the
// window or the mediator. The list of boxes and the pending arrangement sit
// under mutexes of their own, so that SetNeedsArrange, SortWidgetsWithOrder,
// UpdateControlHeader, CloseControl and the queries may come from any
// thread; no mutex is held while a box, the mediator or the window is
// called. The boxes' notifications arrive on the thread that posts them,
// display reconfigurations on the timer source's thread. Nothing calls back
// after CloseControl has returned.
class BaseControlWindowController : public std::enable_shared_from_this<BaseControlWindowController>
{
public:
    using Box = std::shared_ptr<WidgetBaseViewController>;

    // The button types of the bar: 1 video, 2 audio conference, 3 chat,
    // 4 file share, 5 whiteboard, 6 the functions menu; 0 is the close
    // button.
    static constexpr int kCloseButtonType = 0;
    static constexpr int kMenuButtonType = 6;
    static constexpr const char* kCloseButtonTitle = "Close";
    static constexpr const char* kMenuButtonTitle = "Menu";
    static constexpr const char* kFunctionsMenuTitle = "Functions";
    static constexpr const char* kMinimiseTitle = "Minimise";
    static constexpr const char* kRestoreTitle = "Restore";
    // The strip's button: named, pictured and told apart by its tool tip.
    static constexpr const char* kStripButtonName = "Strip button";
    static constexpr const char* kMinimisePicture = "control_minimise";
    static constexpr const char* kRestorePicture = "control_restore";
    // The posts of the widget boxes this window follows, and the one that
    // shows every panel.
    static constexpr const char* kShowWindowNotification = "WidgetShowWindowNotification";

    // A window titled `title` (the panel's name, as the Windows menu lists
    // it), at the default position of the main screen; arrangements run on
    // `timers`.
    static std::shared_ptr<BaseControlWindowController> Create(
        std::weak_ptr<BaseControlMediating> mediator, const std::string& title,
        std::shared_ptr<GuiTimerSource> timers);
    ~BaseControlWindowController();
    BaseControlWindowController(const BaseControlWindowController&) = delete;
    BaseControlWindowController& operator=(const BaseControlWindowController&) = delete;

    // The window the panel prints and draws.
    std::shared_ptr<klplatform::HeadlessWindow> GetWindow() const { return m_window; }
    // The mediator is forgotten: the window's actions then do nothing.
    void ResetMediator();
    // The panel's name ("ClientControl"), for the logs.
    void SetName(const std::string& name);
    std::string GetName() const;
    // "BaseControlWindowController <name>".
    std::string Description() const;

    // --- The boxes, in the panel's order.
    // Appends the box (or puts it first), 255 points wide, docked in this
    // window. A box held already keeps its one place.
    void AddWidget(const Box& box);
    void AddWidgetInFront(const Box& box);
    // Takes the box out of the list and out of this window; a box that shows
    // in a window of its own is told to close it.
    void RemoveWidget(const Box& box);
    // Hides the box (a box of the list that shows in a window of its own
    // comes back into this window first).
    void HideWidget(const Box& box);
    // Shows the box again (docked again when it was not); a box that is not
    // in the list and in no window opens in a window of its own, when the
    // standalone windows exist (logged until then).
    void UnhideWidget(const Box& box);
    // Replaces the whole list; boxes that leave it and show in windows of
    // their own are told to close them.
    void SetWidgetViews(const std::vector<Box>& boxes);
    std::vector<Box> GetWidgetViews() const;
    // The not hidden boxes docked here, the expanded ones among them.
    std::vector<Box> VisibleDockedWidgets() const;
    std::vector<Box> ExpandedDockedWidgets() const;
    // Sorts the list by each box's place in `order` (boxes missing from it
    // last, in their order); nothing when the list is that order already.
    void SortWidgetsWithOrder(const std::vector<Box>& order);

    // Asks for an arrangement; `changed` is the box whose change caused it
    // (none: the whole stack hangs from the top). Any number of asks before
    // the timer fires cost one arrangement with the last box named.
    void SetNeedsArrange(const Box& changed);
    // The arrangement runs now (the timer's function).
    void RunPendingArrangement();

    // --- Drops. `y` is in points below the top edge of the window.
    // The docked box under the point and whether the point is in its lower
    // half (none: no box there).
    Box WidgetAtPoint(double y, bool& isBelow) const;
    // A box dropped at `y`: before or after the box under the point, or in
    // its place when there is none; docked here, arranged, and the mediator
    // told. False for a box that is not in the list, or dropped onto itself
    // (no drop happens).
    bool DropWidget(const Box& box, double y);

    // --- The button bar.
    void SetButtonTypes(std::vector<int> types);
    std::vector<int> GetButtonTypes() const;
    // Builds the bar from the types: a button each (type 6 the menu
    // button; types without a button are left out), then Close; then the
    // functions menu.
    void CreateButtons();
    // Builds the functions menu from the mediator's entries (as the menu
    // button, CreateButtons and ShowWindow do): it asks the mediator, so no
    // caller holds a lock that the mediator's panel takes.
    void UpdateContextMenu();

    // --- The window.
    // Puts the panel at the default position and shows it; lists it in the
    // Windows menu.
    void ShowWindow();
    // Hides it and takes it off the Windows menu.
    void CloseWindow();
    // The end: the window stops following the boxes and the screens and is
    // closed. Any thread.
    void CloseControl();
    // The header's two lines: the kind of session and the partner. Any
    // thread.
    void UpdateControlHeader(const std::string& sessionKind, const std::string& partner);
    bool IsVisible() const;

    // The strip: minimised, the window is the 26-point strip at the right
    // edge of its screen; restored, it comes back to where it was.
    bool IsMinimized() const;
    void SetMinimized(bool minimized);
    // The strip's button.
    void HideControl() { SetMinimized(!IsMinimized()); }
    // The screens changed: a minimised panel's strip moves to the right edge
    // of its screen (the first one when its own is gone), and restores flush
    // with that edge.
    void ScreenChanged();

    // Hidden unless the last visible docked box is expanded.
    bool IsFooterLineHidden() const;
    // The footer's link to the product's web site was clicked.
    void OpenFooterLink();

private:
    struct PrivateTag
    {
    };

public:
    BaseControlWindowController(PrivateTag, std::weak_ptr<BaseControlMediating> mediator,
                                const std::string& title, std::shared_ptr<GuiTimerSource> timers);

private:
    struct ScreenWatch;

    void Start();
    void StopObserving();
    void ObserveNotifications();
    void BuildViews();
    void InsertWidget(const Box& box, bool inFront);
    void ArrangeBaseControlViews();
    void ArrangeWidgets(const Box& changed);
    // Collapses the docked box expanded earliest (the last of those expanded
    // at the same time) when the panel would pass the screen's top; false
    // when there is none to collapse.
    bool CollapseEarliestExpanded();
    std::shared_ptr<BaseControlMediating> GetMediator() const;
    bool IsInList(const Box& box) const;
    bool IsDockedHere(const Box& box) const;
    void DockHere(const Box& box);
    void UndockFromHere(const Box& box);
    void UpdateDockedOrder();
    klplatform::WindowFrame CurrentScreenVisibleFrame() const;
    klplatform::WindowFrame WindowScreenVisibleFrame() const;
    void UpdateMinimiseButton();
    double TargetedWindowWidth() const;

    const std::shared_ptr<klplatform::HeadlessWindow> m_window;
    const std::shared_ptr<GuiTimerSource> m_timers;

    // The views of the window.
    std::shared_ptr<klplatform::HeadlessView> m_titleView;
    std::shared_ptr<klplatform::HeadlessView> m_miniaturizeView;
    std::shared_ptr<klplatform::HeadlessView> m_widgetContentView;
    std::shared_ptr<klplatform::TextView> m_sessionText;
    std::shared_ptr<klplatform::TextView> m_partnerText;
    std::shared_ptr<ControlPanelButtonBar> m_buttonBar;
    std::shared_ptr<klplatform::ImageButtonView> m_minimiseButton;
    std::shared_ptr<klplatform::ButtonView> m_footerLink;

    mutable std::mutex m_listMutex;
    std::vector<Box> m_widgetList;

    // The pending arrangement.
    mutable std::mutex m_arrangeMutex;
    bool m_needsArrange = false;
    bool m_baseControlNeedsArrange = true;
    Box m_lastChangedWidget;
    std::unique_ptr<GuiTimer> m_arrangeTimer;
    bool m_closed = false;

    // Everything else.
    mutable std::mutex m_mutex;
    std::weak_ptr<BaseControlMediating> m_mediator;
    std::string m_name;
    std::vector<int> m_buttonTypes;
    bool m_minimized = false;
    double m_maximizedRightOffset = 0;
    // The visible frame of the screen the panel was on when it was last
    // minimised or restored.
    std::optional<klplatform::WindowFrame> m_minimizedScreen;
    bool m_footerLineHidden = true;
    std::vector<NotificationCenter::ObserverId> m_observers;
    std::uint64_t m_displayListener = 0;
    std::shared_ptr<ScreenWatch> m_screenWatch;
    // Where the last arrangement put each box, in the widget area.
    std::vector<std::pair<std::weak_ptr<WidgetBaseViewController>, klplatform::WindowFrame>>
        m_placedBoxes;
};

}  // namespace klgui
