#pragma once

#include <string>

#include "app/mainwindow/CMainWindow.h"

namespace klgui
{

// The base of the main window controllers: a headless window whose visible
// state is printed when it is shown. Main thread.
class MainWindowControllerBase : public IMainWindowController
{
public:
    explicit MainWindowControllerBase(std::string title) : m_title(std::move(title)) {}

    void ShowWindow() override;
    bool IsVisible() const override { return m_visible; }
    bool IsMiniaturized() const override { return m_miniaturized; }
    void Deminiaturize() override;
    void Miniaturize() { m_miniaturized = true; }

private:
    std::string m_title;
    bool m_visible = false;
    bool m_miniaturized = false;
};

}  // namespace klgui
