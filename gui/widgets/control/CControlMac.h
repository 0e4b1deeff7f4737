#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/widgets/control/IControl.h"

namespace klplatform
{
class HeadlessWindow;
}  // namespace klplatform

namespace klgui
{

class BaseControlMediator;
class BaseControlWindowController;
class GuiTimerSource;
class IKLWidget;
class IKLWidgetView;

// The platform control panel: it owns the panel's mediator, which owns the
// panel's window (BaseControlWindowController: the header with the kind of
// session and the partner, the button bar with the functions menu and
// Close, and the widgets' boxes docked below it), and it carries every
// change of the widget-view list, of the button bar and of the window's
// visibility over to that window. The window exists from CreateView to
// Destroy; before it, the queries answer false and the changes reach only
// the list.
//
// Threads: any thread. The window is touched on the main thread: CreateView,
// Show, HideWidget, UnhideWidget and WidgetDropped's read wait for it;
// UpdateButtons and Close from another thread post to it without waiting,
// in the order called. The panel's fields sit under one mutex that is never
// held while another object is called; the view list's recursive lock is
// held while the window takes the list's order.
class CControlMac : public IControl
{
public:
    static constexpr const char* kCloseButtonTitle = "Close";
    static constexpr int kMenuButtonKind = kButtonMenu;
    static constexpr std::uint32_t kMeetingMode = 9;
    // The functions menu's entries that show a widget.
    static constexpr int kMenuSessionList = 1;
    static constexpr int kMenuBackMonitor = 2;

    CControlMac();
    ~CControlMac() override;

    // Keeps the panel alive until Shutdown (the client panel's window holds
    // it so while it is open).
    void SetSelfReference(const std::shared_ptr<CControlMac>& self);
    // Closes the window and lets go of the self reference.
    void Shutdown() override;

    // Refreshes the header and shows the window (made again under the same
    // name after Destroy); in a meeting the window is kept out of what the
    // meeting shows.
    void Show() override;
    // Hides the window (a meeting's window leaves the blacklist again).
    void Close() override;
    // Closes the window and drops it.
    void Destroy() override;
    // Updates the header from the panel's session.
    void UpdateHeader() override;
    // The bar again: the enabled widget buttons in type order, then the
    // functions menu button; the close button always follows.
    void UpdateButtons() override;
    bool IsVisible() const override;
    bool IsHidden() const override { return !IsVisible(); }
    // Shrunk to the strip at the screen's edge.
    bool IsMinimized() const override;
    bool HasController() const override;
    // Makes the mediator and the window (on the main thread, waiting); the
    // buttons start with only the functions menu. `name` is the panel's
    // view name ("ClientControl", "ServerControl"). Throws bad_weak_ptr for
    // a panel no shared pointer owns.
    void CreateView(const std::string& name) override;
    // The timer source of the window's arrangements (the main loop's
    // unless set before CreateView).
    void SetTimerSource(std::shared_ptr<GuiTimerSource> timers);

    // --- Buttons.
    // Stores the flag, then UpdateButtons.
    void SetButtonEnabled(int buttonType, bool enabled) override;
    // A type never set counts as disabled (and is entered so).
    bool IsButtonEnabled(int buttonType);
    // The functions menu (1 the session list, 2 the back monitor).
    virtual void OnControlMenuSelected(int item);
    // A widget button of the bar: its widget is shown.
    virtual void OnControlButtonSelected(int buttonType);
    // The widget type of a bar button; 0 for another type.
    static int WidgetTypeOfButton(int buttonType);

    // --- The list of widget views.
    void ApplyWidgetOrder() override;
    // The live views that have a view controller, in panel order.
    std::vector<std::shared_ptr<IKLWidgetView>> GetWidgetViews() const override;
    // The views of `order` first, in its order; the rest after them, a
    // back monitor first (second after a session list).
    void SortWidgets(const std::vector<std::shared_ptr<IKLWidgetView>>& order) override;
    // (The interface's overload for stand-in widgets stays visible.)
    using IControl::AddWidgetView;
    void AddWidgetView(const std::weak_ptr<IKLWidgetView>& view, bool inFront) override;
    // Also the boxes of the views that went leave the window.
    void RemoveExpiredWidgetViews() override;
    void RemoveWidgetView(const std::weak_ptr<IKLWidgetView>& view) override;
    // The list is read back from the window's order (the position is not
    // used); without a window the list stays.
    void WidgetDropped(const std::shared_ptr<IKLWidgetView>& view, int position) override;

    // The kind of session the panel serves (1 remote control, 9 meeting...).
    std::uint32_t GetConnectionMode() const { return m_connectionMode; }
    std::string GetViewName() const;
    // 0 without a window.
    std::int64_t GetWindowNumber() const;
    // The button kinds of the bar, in order (always ending with kind 6).
    std::vector<int> GetButtonBar() const;
    // How often the panel was shown.
    int GetShowCount() const { return m_shows; }

    // The panel hides or shows a widget's view in its window, then hands
    // the order over again. A widget without a view changes nothing.
    virtual void HideWidget(const std::shared_ptr<IKLWidget>& widget);
    virtual void UnhideWidget(const std::shared_ptr<IKLWidget>& widget);
    virtual void HideWidgetView(const std::shared_ptr<IKLWidgetView>& view);
    virtual void UnhideWidgetView(const std::shared_ptr<IKLWidgetView>& view);
    // The panel's window controller (the mediator's); empty before
    // CreateView.
    std::shared_ptr<BaseControlWindowController> GetWindowController() const;
    std::shared_ptr<BaseControlMediator> GetMediator() const;

protected:
    void StoreConnectionMode(std::uint32_t mode);
    std::shared_ptr<klplatform::HeadlessWindow> GetWindow() const;

private:
    // Adds the window to, or takes it off, the meeting window blacklist of
    // the incoming side (KLWidgetMediator's installed one; nothing without
    // an incoming side).
    static void SetWindowInMeetingBlacklist(std::int64_t windowNumber, bool add);

    std::atomic<std::uint32_t> m_connectionMode{0};
    std::atomic<int> m_shows{0};
    mutable std::mutex m_mutex;
    std::string m_viewName;
    std::shared_ptr<GuiTimerSource> m_timers;
    std::shared_ptr<BaseControlMediator> m_mediator;
    std::map<int, bool> m_buttonFlags;
    std::shared_ptr<CControlMac> m_selfReference;
};

}  // namespace klgui
