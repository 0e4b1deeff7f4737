#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/mainwindow/IMainWindow.h"

namespace kltest
{

// A main-window logic that records the sessions it is told of for its
// recently used partners; Install makes it the process's main window until
// the returned holder goes. Any thread.
class RecentPartnersMainWindow : public IMainWindow
{
public:
    using Told = std::pair<std::wstring, std::uint32_t>;  // partner ID text, mode

    // Sets the process's main window for the holder's lifetime.
    class Installed
    {
    public:
        Installed() : window(std::make_shared<RecentPartnersMainWindow>())
        {
            SetMainWindow(window);
        }
        ~Installed() { SetMainWindow(nullptr); }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;

        const std::shared_ptr<RecentPartnersMainWindow> window;
    };

    void ShowWindow() override {}
    bool IsVisible() const override { return true; }
    void Shutdown() override {}
    void Minimize() override {}
    void Restore() override {}
    void NotifySessionEvent(const std::wstring& partnerId, std::uint32_t connectionMode) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_told.emplace_back(partnerId, connectionMode);
    }

    std::vector<Told> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_told, {});
    }

private:
    std::mutex m_mutex;
    std::vector<Told> m_told;
};

}  // namespace kltest
