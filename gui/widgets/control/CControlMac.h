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
class TextView;
}  // namespace klplatform

namespace klgui
{

class BaseControlWindowController;
class ControlPanelButtonBar;
class IKLWidget;
class IKLWidgetView;

// The platform control panel: a small window of the headless window layer
// (the layer prints it while it is shown) with a header (the kind of
// session as its headline, the partner below it), and a row of picture
// buttons: the widgets the sessions offer, the control-menu button (kind 6)
// and the close button that starts the close action. The window exists
// from CreateView to Destroy. The panel's list of widget views is the
// interface's; SortWidgets and WidgetDropped reorder it, and every change
// is handed to the window's controller once there is one.
//
// Threads: any thread; the window has its own lock, the panel's fields sit
// under one mutex that is never held while the window runs a button's
// action or another object is called. The close button's action runs on
// the thread that presses it (the main thread in the program). The view
// list's lock may be held while the controller is called (the order
// handed over must be the list's), never the panel's mutex.
class CControlMac : public IControl
{
public:
    static constexpr const char* kCloseButtonTitle = "Close";
    static constexpr double kPanelWidth = 280;
    static constexpr double kPanelHeight = 104;
    static constexpr int kMenuButtonKind = kButtonMenu;
    // Why the control-menu button cannot act: the control menu's entries
    // (the session's options) are not made here yet.
    static constexpr const char* kControlMenuUnavailable =
        "this version has no control menu yet; Close ends the session";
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
    // The headless layer does not minimise windows.
    bool IsMinimized() const override { return false; }
    bool HasController() const override;
    void CreateView(const std::string& name) override;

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
    // The titles of the button row, in order (the close button last).
    std::vector<std::string> GetButtonTitles() const;

    // The panel hides or shows a widget's view in its window, then hands
    // the order over again. A widget without a view changes nothing.
    virtual void HideWidget(const std::shared_ptr<IKLWidget>& widget);
    virtual void UnhideWidget(const std::shared_ptr<IKLWidget>& widget);
    virtual void HideWidgetView(const std::shared_ptr<IKLWidgetView>& view);
    virtual void UnhideWidgetView(const std::shared_ptr<IKLWidgetView>& view);
    // The panel's window controller; empty before CreateView.
    std::shared_ptr<BaseControlWindowController> GetWindowController() const;

protected:
    void StoreConnectionMode(std::uint32_t mode);
    // Adds the window to, or takes it off, the meeting window blacklist.
    // This base has no blacklist and says so.
    virtual void SetWindowInMeetingBlacklist(std::int64_t windowNumber, bool add);
    std::shared_ptr<klplatform::HeadlessWindow> GetWindow() const;

private:
    void BuildViews(const std::shared_ptr<klplatform::HeadlessWindow>& window);

    std::atomic<std::uint32_t> m_connectionMode{0};
    std::atomic<int> m_shows{0};
    mutable std::mutex m_mutex;
    std::string m_viewName;
    std::shared_ptr<klplatform::HeadlessWindow> m_window;
    std::shared_ptr<klplatform::TextView> m_sessionText;
    std::shared_ptr<klplatform::TextView> m_partnerText;
    std::shared_ptr<ControlPanelButtonBar> m_buttonBar;
    std::map<int, bool> m_buttonFlags;
    std::shared_ptr<CControlMac> m_selfReference;
};

}  // namespace klgui
