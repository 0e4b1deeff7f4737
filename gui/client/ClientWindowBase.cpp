#include "gui/client/ClientWindowBase.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "gui/client/CClient.h"
#include "gui/client/CRemoteDesktop.h"
#include "gui/client/CRemoteDesktopPanel.h"
#include "gui/client/ClientTabBase.h"

namespace klgui
{
namespace
{

struct WindowSlot
{
    std::mutex mutex;
    ClientWindowBase::Factory factory;
    std::shared_ptr<ClientWindowBase> current;
};

WindowSlot& Slot()
{
    static WindowSlot slot;
    return slot;
}

class HeadlessClientWindow;

// A tab of a headless window: a panel, a link that is always at hand, and
// the window number key events carry. Asked to close, it lets its panel go
// and tells the session, as a window's tab does once it has closed.
class HeadlessClientTab : public ClientTabBase,
                          private ClientTabRemoteDesktopLink,
                          public std::enable_shared_from_this<HeadlessClientTab>
{
public:
    HeadlessClientTab(std::weak_ptr<HeadlessClientWindow> window, std::weak_ptr<CClient> controller,
                      std::int64_t number)
        : m_window(std::move(window)), m_controller(std::move(controller)), m_number(number)
    {
    }

    bool IsClosed() const override { return m_closed; }
    void FlushPendingMouseMove(int) override {}
    void Close(int) override;
    void Refresh() override {}
    int GetContentMode() const override { return 1; }
    bool SetPanelNotice(int, bool) override { return true; }
    std::shared_ptr<CRemoteDesktopPanel> GetRemoteDesktopPanel() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_panel;
    }
    ClientTabRemoteDesktopLink* GetRemoteDesktopLink() override { return this; }
    std::int64_t GetWindowNumber() const override { return m_number; }
    void RequestClose(bool) override;

private:
    void TakeTab() override {}
    bool IsActive() const override { return m_active; }
    void Activate() override { m_active = true; }

    const std::weak_ptr<HeadlessClientWindow> m_window;
    const std::weak_ptr<CClient> m_controller;
    const std::int64_t m_number;
    mutable std::mutex m_mutex;
    std::shared_ptr<CRemoteDesktopPanel> m_panel = std::make_shared<CRemoteDesktopPanel>();
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_active{false};
};

class HeadlessClientWindow : public ClientWindowBase,
                             public std::enable_shared_from_this<HeadlessClientWindow>
{
public:
    std::shared_ptr<ClientTabBase> CreateTab(const std::weak_ptr<CClient>& controller,
                                             std::uint32_t) override
    {
        static std::atomic<std::int64_t> nextNumber{1};
        auto tab = std::make_shared<HeadlessClientTab>(weak_from_this(), controller, nextNumber++);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tabs.push_back(tab);
        return tab;
    }

    void Forget(const ClientTabBase* tab)
    {
        std::shared_ptr<ClientTabBase> leaving;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = std::find_if(m_tabs.begin(), m_tabs.end(),
                                        [tab](const auto& each) { return each.get() == tab; });
        if (found != m_tabs.end())
        {
            // Released after the lock: the caller may be the tab itself.
            leaving = std::move(*found);
            m_tabs.erase(found);
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<ClientTabBase>> m_tabs;
};

void HeadlessClientTab::Close(int)
{
    if (m_closed.exchange(true))
    {
        return;
    }
    if (const auto window = m_window.lock())
    {
        window->Forget(this);
    }
}

void HeadlessClientTab::RequestClose(bool)
{
    std::shared_ptr<CRemoteDesktopPanel> panel;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        panel = std::move(m_panel);
    }
    const std::shared_ptr<CRemoteDesktop> remoteDesktop =
        panel ? panel->GetRemoteDesktop() : nullptr;
    panel.reset();
    // Kept alive until the session has heard of it: the window drops it.
    const auto self = shared_from_this();
    Close(0);
    if (const auto controller = m_controller.lock())
    {
        controller->RemoveTab(self);
        if (remoteDesktop)
        {
            controller->CloseRemoteDesktop(remoteDesktop, false);
        }
    }
}

}  // namespace

std::shared_ptr<ClientWindowBase> ClientWindowBase::GetCurrent()
{
    WindowSlot& slot = Slot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.current;
}

std::shared_ptr<ClientWindowBase> ClientWindowBase::CreateNew(bool ownMode)
{
    WindowSlot& slot = Slot();
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        factory = slot.factory;
    }
    std::shared_ptr<ClientWindowBase> window =
        factory ? factory(ownMode) : std::make_shared<HeadlessClientWindow>();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.current = window;
    return window;
}

void ClientWindowBase::SetFactory(Factory factory)
{
    WindowSlot& slot = Slot();
    std::shared_ptr<ClientWindowBase> previous;
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.factory = std::move(factory);
    previous = std::move(slot.current);
}

}  // namespace klgui
