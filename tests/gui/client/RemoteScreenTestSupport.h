#pragma once

// A remote-control window for the controller's tests: its tabs keep a real
// remote-screen panel (the headless one), record what the controller asks
// of them, and close like the window does: the content goes, the panel is
// released, and the controller hears that the remote screen's tab closed.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/client/controller/CClient.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/window/ClientWindowBase.h"
#include "gui/client/window/tabs/ClientTabBase.h"

namespace kltest
{

class RecordingScreenTab : public klgui::ClientTabBase, public klgui::ClientTabRemoteDesktopLink
{
public:
    RecordingScreenTab(std::weak_ptr<klgui::CClient> controller, std::int64_t windowNumber)
        : m_controller(std::move(controller)), m_windowNumber(windowNumber)
    {
    }

    bool IsClosed() const override { return closed; }
    bool FlushPendingMouseMove(int) override { return false; }
    void Close(int) override { closed = true; }
    void Refresh() override { ++refreshes; }
    int GetContentMode() const override { return 1; }
    bool SetPanelNotice(int, bool) override { return true; }
    std::shared_ptr<klgui::CRemoteDesktopPanel> GetRemoteDesktopPanel() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_panel;
    }
    ClientTabRemoteDesktopLink* GetRemoteDesktopLink() override
    {
        return withLink ? this : nullptr;
    }
    bool IsReady() const override { return ready; }
    void SetDisplayMode(int mode) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        displayModes.push_back(mode);
    }
    std::int64_t GetWindowNumber() const override { return m_windowNumber; }
    void ShowWindowIfHidden() override { ++shows; }
    void CloseContent() override { ++contentCloses; }
    // As the window: the panel goes, then the controller is told.
    void RequestClose(bool) override
    {
        std::shared_ptr<klgui::CRemoteDesktopPanel> panel;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            panel = std::move(m_panel);
        }
        ++closeRequests;
        const auto desktop = panel ? panel->GetRemoteDesktop() : nullptr;
        panel.reset();
        if (const auto controller = m_controller.lock())
        {
            controller->CloseRemoteDesktop(desktop, false);
        }
    }

    void ShowCannotGrabScreenMessage() override { Note("cannot grab shown"); }
    void HideCannotGrabScreenMessage() override { Note("cannot grab hidden"); }
    void ShowReconnectWindow() override { Note("reconnect shown"); }
    void HideReconnectWindow() override { Note("reconnect hidden"); }
    void ShowScreenSharingHiddenMessage() override { Note("sharing hidden shown"); }
    void HideScreenSharingHiddenMessage() override { Note("sharing hidden hidden"); }
    std::vector<std::string> Notices() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return notices;
    }

    void TakeTab() override { ++tabsTaken; }
    bool IsActive() const override { return active; }
    void Activate() override { active = true; }

    std::vector<int> DisplayModes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return displayModes;
    }

    std::atomic<bool> closed{false};
    std::atomic<bool> ready{true};
    std::atomic<bool> active{false};
    std::atomic<bool> withLink{true};
    std::atomic<int> refreshes{0};
    std::atomic<int> shows{0};
    std::atomic<int> contentCloses{0};
    std::atomic<int> closeRequests{0};
    std::atomic<int> tabsTaken{0};

private:
    void Note(const char* notice)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        notices.emplace_back(notice);
    }

    mutable std::mutex m_mutex;
    const std::weak_ptr<klgui::CClient> m_controller;
    const std::int64_t m_windowNumber;
    std::shared_ptr<klgui::CRemoteDesktopPanel> m_panel =
        std::make_shared<klgui::CRemoteDesktopPanel>();
    std::vector<int> displayModes;
    std::vector<std::string> notices;
};

class RecordingScreenWindow : public klgui::ClientWindowBase
{
public:
    std::shared_ptr<klgui::ClientTabBase> CreateTab(const std::weak_ptr<klgui::CClient>& controller,
                                                    std::uint32_t) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        tabs.push_back(std::make_shared<RecordingScreenTab>(
            controller, static_cast<std::int64_t>(tabs.size()) + 1));
        return tabs.back();
    }

    std::vector<std::shared_ptr<RecordingScreenTab>> Tabs() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return tabs;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<RecordingScreenTab>> tabs;
};

// Makes every new window a recording one while it lives; counts them.
class ScopedScreenWindows
{
public:
    ScopedScreenWindows()
    {
        klgui::ClientWindowBase::SetFactory(
            [this](bool)
            {
                auto window = std::make_shared<RecordingScreenWindow>();
                std::lock_guard<std::mutex> lock(m_mutex);
                m_windows.push_back(window);
                return window;
            });
    }
    ~ScopedScreenWindows() { klgui::ClientWindowBase::SetFactory(nullptr); }
    ScopedScreenWindows(const ScopedScreenWindows&) = delete;
    ScopedScreenWindows& operator=(const ScopedScreenWindows&) = delete;

    std::vector<std::shared_ptr<RecordingScreenWindow>> Windows() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_windows;
    }
    // Every tab of every window, in the order made.
    std::vector<std::shared_ptr<RecordingScreenTab>> Tabs() const
    {
        std::vector<std::shared_ptr<RecordingScreenTab>> all;
        for (const auto& window : Windows())
        {
            const auto tabs = window->Tabs();
            all.insert(all.end(), tabs.begin(), tabs.end());
        }
        return all;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<RecordingScreenWindow>> m_windows;
};

}  // namespace kltest
