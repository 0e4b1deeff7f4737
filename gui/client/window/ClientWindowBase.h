#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace klgui
{

class CClient;
class ClientTabBase;

// The remote-control window that holds the tabs of outgoing sessions, and
// the process-wide registry of those windows with the tab policy around it.
// The window owns its tabs; sessions keep them weakly. The registry keeps
// every window it made weakly, in creation order, until the window leaves it
// (`Unregister`, when its last tab has gone); a window that is gone without
// leaving is skipped by every operation.
//
// Without a factory set, new windows are headless: they keep themselves
// alive until their last tab has left; each tab (ClientTab) has its window
// mediator with the remote screen's panel and the remote-control window of
// the headless layer, which shows once the partner's screen size is known.
//
// Threads: windows and tabs are made on the thread that creates a session's
// remote screen; the registry and each window's tab list have a mutex of
// their own, and neither is held while a window's or a tab's operations run.
class ClientWindowBase
{
public:
    // Makes a window; `ownMode`: the connection settings ask for a window
    // mode of their own.
    using Factory = std::function<std::shared_ptr<ClientWindowBase>(bool ownMode)>;

    virtual ~ClientWindowBase() = default;

    // A new tab for the session's remote screen in connection mode `mode`.
    virtual std::shared_ptr<ClientTabBase> CreateTab(const std::weak_ptr<CClient>& controller,
                                                     std::uint32_t mode) = 0;

    // Whether a new session may join this window as a tab; false at first.
    virtual void ToggleTabsEnabled();
    virtual bool AreTabsEnabled() const;

    // A tab has closed and leaves the window (it is deactivated); the
    // window closes with its last tab. Nothing here.
    virtual void RemoveTab(const ClientTabBase* tab);

    // The window's tabs, taken under its lock.
    std::size_t GetTabCount() const;
    std::vector<std::shared_ptr<ClientTabBase>> GetTabs() const;

    // Makes `tab` the window's current tab: every other tab is deactivated
    // first, then the tab is activated; its answer.
    bool ActivateTab(const std::shared_ptr<ClientTabBase>& tab);
    // Whether any tab shows; whether any tab's window is miniaturised (every
    // tab is asked).
    bool HasVisibleTab() const;
    bool IsMiniaturized() const;

    // Makes a window through the factory and registers it.
    static std::shared_ptr<ClientWindowBase> CreateWindow(bool ownMode = false);
    // The registered windows still alive, in creation order.
    static std::vector<std::shared_ptr<ClientWindowBase>> GetAllWindows();
    // The window a new session joins as a tab: the last one, when the
    // setting "ClientTabs" is on and that window takes tabs; else none.
    static std::shared_ptr<ClientWindowBase> FindWindowForNewSession();
    // Brings every window's tab mode in line with "ClientTabs", except
    // windows without tabs and those that show a meeting first.
    static void ApplyTabSetting();
    // Takes the window out of the registry (and sweeps gone entries).
    static void Unregister(const ClientWindowBase* window);
    // Replaces the factory (empty: headless windows) for windows made from
    // now on.
    static void SetFactory(Factory factory);

protected:
    // The window's own bookkeeping of its tabs; RemoveTabFromList answers
    // whether the window has no tab left. The removed tab is released after
    // the lock, so it may be the caller.
    void AddTabToList(std::shared_ptr<ClientTabBase> tab);
    bool RemoveTabFromList(const ClientTabBase* tab);

private:
    mutable std::mutex m_tabMutex;
    std::vector<std::shared_ptr<ClientTabBase>> m_tabs;
    std::atomic<bool> m_tabsEnabled{false};
};

}  // namespace klgui
