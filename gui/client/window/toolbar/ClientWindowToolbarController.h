#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/session/ClientWindowToolbarBaseController.h"

namespace klgui
{

class ClientWindowMediator;
class ClientWindowToolbarMenuController;
class ClientWindowController;

// The toolbar of the remote-control window: the partner's ID as a label, the
// close button (with its lock image while the partner locks at the end),
// Ctrl+Alt+Del, file transfer, requesting remote control, the session
// comment, switching monitors, the Windows events and the remote update,
// and the four menu buttons Actions, View, Audio and video and Extras. Each
// item comes and goes as its hidden state in the menu properties says.
//
// Threads: the main thread. Made through ToolbarControllerWithWindowController
// with the window controller, whose mediator it takes for its menus.
class ClientWindowToolbarController : public ClientWindowToolbarBaseController
{
public:
    explicit ClientWindowToolbarController(
        const std::shared_ptr<ToolbarWindowController>& windowController);
    ~ClientWindowToolbarController() override;

    KLToolbarItemParameters DefaultToolbarItemParameters() const override;
    void SetupObserver() override;
    void RemoveObserver() override;
    // A change of an observed state; `context` names the item it governs.
    void ObserveValue(const std::string& keyPath, const BoundValue& value,
                      const std::string& context);

    const std::shared_ptr<ClientWindowToolbarMenuController>& GetMenuController() const
    {
        return m_menuController;
    }

private:
    std::shared_ptr<ClientWindowToolbarMenuController> m_menuController;
    std::vector<KLObservableObject::Token> m_tokens;
};

}  // namespace klgui
