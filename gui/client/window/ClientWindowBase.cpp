#include "gui/client/window/ClientWindowBase.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "gui/client/controller/CClient.h"
#include "gui/client/window/tabs/ClientTab.h"
#include "gui/client/window/tabs/ClientTabBase.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

struct Registry
{
    std::mutex mutex;
    ClientWindowBase::Factory factory;
    // Every window made, in creation order, until it leaves.
    std::vector<std::weak_ptr<ClientWindowBase>> windows;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// A tab of this kind shows a meeting; its window keeps its tab mode.
constexpr int kMeetingTab = 3;

bool ClientTabsSetting()
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->GetBool(klshared::UserSettingsKeys::ClientTabs);
}

class HeadlessClientWindow : public ClientWindowBase,
                             public std::enable_shared_from_this<HeadlessClientWindow>
{
public:
    // The window lives while it is registered, even when nothing else holds
    // it; once it is a shared object.
    void KeepAlive()
    {
        std::lock_guard<std::mutex> lock(m_selfMutex);
        m_self = shared_from_this();
    }

    std::shared_ptr<ClientTabBase> CreateTab(const std::weak_ptr<CClient>& controller,
                                             std::uint32_t mode) override
    {
        const auto session = controller.lock();
        const auto manager = session ? session->GetParticipantManager() : nullptr;
        const int tabMode =
            ClientTab::ModeForConnection(mode, manager && manager->IsAllCapabilitiesMode());
        if (tabMode == ClientTab::kNoTab)
        {
            return nullptr;
        }
        auto tab = ClientTab::Create(tabMode, controller, weak_from_this());
        AddTabToList(tab);
        return tab;
    }

    // The tab has closed; the window closes with its last tab.
    void RemoveTab(const ClientTabBase* tab) override
    {
        std::shared_ptr<ClientTabBase> leaving;
        for (const auto& each : GetTabs())
        {
            if (each.get() == tab)
            {
                leaving = each;
            }
        }
        if (!leaving)
        {
            return;
        }
        const bool last = RemoveTabFromList(tab);
        leaving->DeactivateInWindow();
        if (!last)
        {
            return;
        }
        Unregister(this);
        std::shared_ptr<HeadlessClientWindow> self;
        {
            std::lock_guard<std::mutex> lock(m_selfMutex);
            self = std::move(m_self);
        }
    }

private:
    std::mutex m_selfMutex;
    std::shared_ptr<HeadlessClientWindow> m_self;
};

}  // namespace

void ClientWindowBase::RemoveTab(const ClientTabBase*) {}

void ClientWindowBase::ToggleTabsEnabled()
{
    m_tabsEnabled = !m_tabsEnabled;
}

bool ClientWindowBase::AreTabsEnabled() const
{
    return m_tabsEnabled;
}

std::size_t ClientWindowBase::GetTabCount() const
{
    std::lock_guard<std::mutex> lock(m_tabMutex);
    return m_tabs.size();
}

std::vector<std::shared_ptr<ClientTabBase>> ClientWindowBase::GetTabs() const
{
    std::lock_guard<std::mutex> lock(m_tabMutex);
    return m_tabs;
}

bool ClientWindowBase::ActivateTab(const std::shared_ptr<ClientTabBase>& tab)
{
    if (!tab)
    {
        return false;
    }
    // Outside the lock: a tab's deactivation disables its session's panel,
    // which may reach the window again.
    for (const auto& other : GetTabs())
    {
        if (other != tab)
        {
            other->DeactivateInWindow();
        }
    }
    return tab->ActivateInWindow();
}

bool ClientWindowBase::HasVisibleTab() const
{
    const auto tabs = GetTabs();
    return std::any_of(tabs.begin(), tabs.end(), [](const auto& tab) { return tab->IsVisible(); });
}

bool ClientWindowBase::IsMiniaturized() const
{
    bool miniaturized = false;
    for (const auto& tab : GetTabs())
    {
        // Every tab is asked, also after one said yes.
        miniaturized = tab->IsWindowMiniaturized() || miniaturized;
    }
    return miniaturized;
}

void ClientWindowBase::AddTabToList(std::shared_ptr<ClientTabBase> tab)
{
    std::lock_guard<std::mutex> lock(m_tabMutex);
    m_tabs.push_back(std::move(tab));
}

bool ClientWindowBase::RemoveTabFromList(const ClientTabBase* tab)
{
    std::shared_ptr<ClientTabBase> leaving;
    std::lock_guard<std::mutex> lock(m_tabMutex);
    const auto found = std::find_if(m_tabs.begin(), m_tabs.end(),
                                    [tab](const auto& each) { return each.get() == tab; });
    if (found == m_tabs.end())
    {
        return false;
    }
    // Declared before the lock, so released after it.
    leaving = std::move(*found);
    m_tabs.erase(found);
    return m_tabs.empty();
}

std::shared_ptr<ClientWindowBase> ClientWindowBase::CreateWindow(bool ownMode)
{
    Registry& registry = TheRegistry();
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        factory = registry.factory;
    }
    std::shared_ptr<ClientWindowBase> window;
    if (factory)
    {
        window = factory(ownMode);
    }
    else
    {
        auto headless = std::make_shared<HeadlessClientWindow>();
        headless->KeepAlive();
        window = std::move(headless);
    }
    if (window)
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.windows.push_back(window);
    }
    return window;
}

std::vector<std::shared_ptr<ClientWindowBase>> ClientWindowBase::GetAllWindows()
{
    Registry& registry = TheRegistry();
    std::vector<std::shared_ptr<ClientWindowBase>> live;
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const auto& each : registry.windows)
    {
        if (auto window = each.lock())
        {
            live.push_back(std::move(window));
        }
    }
    return live;
}

std::shared_ptr<ClientWindowBase> ClientWindowBase::FindWindowForNewSession()
{
    if (!ClientTabsSetting())
    {
        return nullptr;
    }
    const auto windows = GetAllWindows();
    if (!windows.empty() && windows.back()->AreTabsEnabled())
    {
        return windows.back();
    }
    return nullptr;
}

void ClientWindowBase::ApplyTabSetting()
{
    const bool tabs = ClientTabsSetting();
    for (const auto& window : GetAllWindows())
    {
        if (window->AreTabsEnabled() == tabs)
        {
            continue;
        }
        const auto windowTabs = window->GetTabs();
        if (!windowTabs.empty() && windowTabs.front()->GetContentMode() != kMeetingTab)
        {
            window->ToggleTabsEnabled();
        }
    }
}

void ClientWindowBase::Unregister(const ClientWindowBase* window)
{
    Registry& registry = TheRegistry();
    std::vector<std::weak_ptr<ClientWindowBase>> leaving;
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto& windows = registry.windows;
    const auto kept = std::stable_partition(windows.begin(), windows.end(),
                                            [window](const auto& each)
                                            {
                                                const auto live = each.lock();
                                                return live && live.get() != window;
                                            });
    // The entries leave after the lock: the last reference to a window may
    // go with them.
    leaving.assign(std::make_move_iterator(kept), std::make_move_iterator(windows.end()));
    windows.erase(kept, windows.end());
}

void ClientWindowBase::SetFactory(Factory factory)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.factory = std::move(factory);
}

}  // namespace klgui
