#pragma once

#include <memory>

#include "app/ui/KLViewController.h"
#include "gui/mainwindow/controls/toolbar/KLToolbarItems.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

// A small window hanging below a view and showing a view controller's view:
// a child window of the view's window, titled with the controller's title
// (else "Popover"). A transient popover also closes when the user clicks or
// presses anywhere outside it. A shown popover keeps itself alive until it
// closes. Main thread.
class Popover : public std::enable_shared_from_this<Popover>
{
public:
    enum class Behavior
    {
        // Closes only when told to.
        ApplicationDefined = 0,
        Transient = 1,
    };

    explicit Popover(std::shared_ptr<klui::KLViewController> contentViewController);
    ~Popover();
    Popover(const Popover&) = delete;
    Popover& operator=(const Popover&) = delete;

    Behavior GetBehavior() const { return m_behavior; }
    void SetBehavior(Behavior behavior);
    const std::shared_ptr<klui::KLViewController>& GetContentViewController() const
    {
        return m_contentViewController;
    }

    // Shows the popover centred below `view`'s frame, as large as the
    // controller's view, inside the screen (PlacePopover). False, and nothing shown, when the view
    // is in no window or the controller has no view.
    bool ShowBelowView(const std::shared_ptr<klplatform::HeadlessView>& view);
    // Closes the shown popover; nothing otherwise.
    void Close();
    bool IsShown() const;
    const std::shared_ptr<klplatform::HeadlessWindow>& GetWindow() const { return m_window; }

private:
    const std::shared_ptr<klui::KLViewController> m_contentViewController;
    const std::shared_ptr<klplatform::HeadlessWindow> m_window;
    Behavior m_behavior = Behavior::ApplicationDefined;
    std::weak_ptr<klplatform::HeadlessWindow> m_parent;
    // Set while shown.
    std::shared_ptr<Popover> m_keepAlive;
};

// A transient popover with the controller's view, shown below the item's
// view; returned (not shown when the item's view is in no window).
std::shared_ptr<Popover> ShowPopoverWithContentViewController(
    const ToolbarItem& item, std::shared_ptr<klui::KLViewController> contentViewController);

}  // namespace klgui
