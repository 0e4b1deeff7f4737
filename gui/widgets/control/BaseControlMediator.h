#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/widgets/control/BaseControlMediating.h"
#include "gui/widgets/control/IControl.h"

namespace klgui
{

class BaseControlWindowController;
class GuiTimerSource;
class KLWidgetMediator;

// Joins a control panel (IControl, CControlMac) and its window: it holds the
// panel weakly, owns the window controller and turns the window's actions
// into calls on the panel. Every action first locks the panel and does
// nothing (answers empty) when it has gone: the session may end while its
// window is still on screen.
//
// Threads: made and acting on the main thread. The mediator may be
// destroyed on any thread: its window controller is closed and forgets it
// at once, and is released on the main thread.
class BaseControlMediator : public BaseControlMediating,
                            public std::enable_shared_from_this<BaseControlMediator>
{
public:
    // The mediator with its window controller, the window titled `title`
    // (the panel's name); arrangements run on `timers`.
    static std::shared_ptr<BaseControlMediator> Create(const std::shared_ptr<IControl>& control,
                                                       const std::string& title,
                                                       std::shared_ptr<GuiTimerSource> timers);
    explicit BaseControlMediator(const std::shared_ptr<IControl>& control);
    ~BaseControlMediator() override;
    BaseControlMediator(const BaseControlMediator&) = delete;
    BaseControlMediator& operator=(const BaseControlMediator&) = delete;

    std::shared_ptr<IControl> GetControl() const;
    void SetControl(const std::weak_ptr<IControl>& control);
    // The panel's window controller; empty until it is made.
    std::shared_ptr<BaseControlWindowController> GetController() const;

    // --- The window's actions.
    // Opens the product's web site with the desktop's browser (logged when
    // it cannot).
    void FooterLinkClicked() override;
    // The panel's close action.
    void CloseAllConnections() override;
    // A box was dropped (its widget mediator; nothing for none): the panel
    // reads its order back from the window, with the dropped view (empty
    // when it is gone).
    void WidgetDropped(const std::shared_ptr<KLWidgetMediator>& widgetMediator) override;
    // A functions-menu entry or a bar button; nothing when the panel is no
    // platform panel.
    void ControlMenuSelected(int identifier) override;
    void ControlButtonSelected(int buttonType) override;
    // The functions menu's entries; none without a platform panel.
    std::vector<ControlMenuItem> ControlMenuItems() override;

protected:
    void StoreController(std::shared_ptr<BaseControlWindowController> controller);

private:
    mutable std::mutex m_mutex;
    std::weak_ptr<IControl> m_control;
    std::shared_ptr<BaseControlWindowController> m_controller;
};

}  // namespace klgui
