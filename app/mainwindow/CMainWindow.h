#pragma once

#include <memory>

// What the main-window logic needs of the main window controller. Main thread.
class IMainWindowController
{
public:
    virtual ~IMainWindowController() = default;
    virtual void ShowWindow() = 0;
    virtual bool IsVisible() const = 0;
    virtual bool IsMiniaturized() const = 0;
    virtual void Deminiaturize() = 0;
};

// The logic behind the main window. Main thread.
class CMainWindow
{
public:
    static std::shared_ptr<CMainWindow> Create();

    void SetWindowController(std::shared_ptr<IMainWindowController> controller);
    std::shared_ptr<IMainWindowController> GetWindowController() const { return m_controller; }
    void ShowWindow();
    bool IsVisible() const;
    void Shutdown();

private:
    std::shared_ptr<IMainWindowController> m_controller;
};

// The process-wide main-window logic; empty before the start-up and after the
// shutdown. Readers take a counted copy. Any thread.
std::shared_ptr<CMainWindow> GetMainWindow();
void SetMainWindow(std::shared_ptr<CMainWindow> mainWindow);
