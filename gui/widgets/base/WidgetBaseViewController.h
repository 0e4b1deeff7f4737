#pragma once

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

    bool IsHidden() const;
    void SetHidden(bool hidden);
    bool IsExpanded() const;
    void SetExpanded(bool expanded);
    // Docked in a control panel's window.
    bool IsDocked() const;
    bool IsResizable() const;
    bool IsDraggable() const;
    void SetDraggable(bool draggable);
    bool IsHeaderHidden() const;
    void SetHeaderHidden(bool hidden);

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

    // The box was dragged out of every panel (a standalone window opens at
    // the point) or onto one.
    void DraggingEnded(double x, double y, int operation);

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
