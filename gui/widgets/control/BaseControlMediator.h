#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "gui/widgets/control/IControl.h"

namespace klgui
{

class BaseControlWindowController;
class KLWidgetMediator;

// Joins a control panel (IControl, CControlMac) and its window: it holds the
// panel weakly, owns the window controller and turns the window's actions
// into calls on the panel. Every action first locks the panel and does
// nothing (answers empty) when it has gone: the session may end while its
// window is still on screen.
//
// Threads: the actions come on the main thread. The mediator may be
// destroyed on any thread; its window controller is then released on the
// main thread.
class BaseControlMediator : public std::enable_shared_from_this<BaseControlMediator>
{
public:
    explicit BaseControlMediator(const std::shared_ptr<IControl>& control);
    ~BaseControlMediator();
    BaseControlMediator(const BaseControlMediator&) = delete;
    BaseControlMediator& operator=(const BaseControlMediator&) = delete;

    std::shared_ptr<IControl> GetControl() const;
    void SetControl(const std::weak_ptr<IControl>& control);
    // The panel's window controller; empty until it is made.
    std::shared_ptr<BaseControlWindowController> GetController() const;

    // --- The window's actions.
    // The panel's close action.
    void CloseAllConnections();
    // A box was dropped (its widget mediator; nothing for none): the panel
    // reads its order back from the window, with the dropped view (empty
    // when it is gone).
    void WidgetDropped(const std::shared_ptr<KLWidgetMediator>& widgetMediator);
    // A functions-menu entry or a bar button; nothing when the panel is no
    // platform panel.
    void ControlMenuSelected(int identifier);
    void ControlButtonSelected(int buttonType);
    // The functions menu's entries; none without a platform panel.
    std::vector<ControlMenuItem> ControlMenuItems();

protected:
    void StoreController(std::shared_ptr<BaseControlWindowController> controller);

private:
    mutable std::mutex m_mutex;
    std::weak_ptr<IControl> m_control;
    std::shared_ptr<BaseControlWindowController> m_controller;
};

}  // namespace klgui
