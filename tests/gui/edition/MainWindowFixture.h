#pragma once

#include <memory>

#include "gui/edition/mainwindow/CMainWindow.h"
#include "gui/edition/mainwindow/MainWindowControllerBase.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/QueueExecutor.h"

namespace kltest
{

// The main-window logic with a controller, installed as the process-wide
// logic, on fresh user settings; GUI state updates wait in a queue and the
// status message's timer runs on a manual clock.
class MainWindowFixture
{
public:
    explicit MainWindowFixture(bool withController = true)
    {
        klgui::CMainWindow::Options options;
        options.state.executor = m_queue.Executor();
        options.state.timers = m_timers;
        options.localAddresses = [] {
            return std::vector<std::wstring>{L"192.168.1.5", L"10.0.0.7"};
        };
        m_mainWindow = klgui::CMainWindow::Create(options);
        SetMainWindow(m_mainWindow);
        if (withController)
        {
            m_controller = std::make_shared<klgui::MainWindowControllerBase>("Kolmarinth");
            m_mainWindow->SetWindowController(m_controller);
            m_queue.RunAll();
        }
    }
    ~MainWindowFixture()
    {
        SetMainWindow(nullptr);
        m_mainWindow->Shutdown();
    }

    void Set(const std::wstring& key, const klhelper::PropertyValue& value)
    {
        m_settings.Set(key, value);
        m_queue.RunAll();
    }

    GuiSettingsFixture m_settings;
    QueueExecutor m_queue;
    std::shared_ptr<ManualTimerSource> m_timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<klgui::CMainWindow> m_mainWindow;
    std::shared_ptr<klgui::MainWindowControllerBase> m_controller;
};

}  // namespace kltest
