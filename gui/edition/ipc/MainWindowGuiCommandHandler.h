#pragma once

#include <functional>
#include <memory>

#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klgui
{

class CMainWindow;

// The main window's receiver of control commands: 44 (show, answer the
// visibility, minimise, in-app message triggers), 77 (a text for the main
// window) and 42 (consumed). Made and kept by the main-window logic.
//
// Threads: HandleCommand on the link's general strand; the visibility answer
// is sent from the main thread; the window operations hop there themselves.
// Holds the main window weakly: a command after it went does nothing.
class MainWindowGuiCommandHandler : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    using PostToMainThread = std::function<void(std::function<void()>)>;

    // Creates the handler and registers it at the endpoint. An empty
    // `post` takes the process's main-thread dispatcher.
    static std::shared_ptr<MainWindowGuiCommandHandler> Create(
        std::weak_ptr<CMainWindow> mainWindow,
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
        PostToMainThread post = nullptr);

    MainWindowGuiCommandHandler(std::weak_ptr<CMainWindow> mainWindow,
                                std::weak_ptr<klinterprocessbase::InterProcessBase> endpoint,
                                PostToMainThread post);

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

private:
    void HandleMainWindowRequest(const std::shared_ptr<klhelper::BCommand>& command);

    const std::weak_ptr<CMainWindow> m_mainWindow;
    const std::weak_ptr<klinterprocessbase::InterProcessBase> m_endpoint;
    const PostToMainThread m_post;
};

}  // namespace klgui
