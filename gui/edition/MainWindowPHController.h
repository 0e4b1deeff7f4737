#pragma once

#include <functional>

#include "gui/edition/MainWindowControllerBase.h"

// The support edition's main window controller. Closing its window ends the
// program through the shutdown given to it. Main thread.
class MainWindowPHController : public klgui::MainWindowControllerBase
{
public:
    explicit MainWindowPHController(std::function<void()> shutdown)
        : MainWindowControllerBase("Kolmarinth"), m_shutdown(std::move(shutdown))
    {
        SetPasswordContextMenu(std::vector<std::string>{
            "Generate new random password", "Deactivate random password",
            "Copy random password to clipboard", "Set predefined password"});
    }

    void CloseWindow()
    {
        if (m_shutdown)
        {
            m_shutdown();
        }
    }

private:
    std::function<void()> m_shutdown;
};
