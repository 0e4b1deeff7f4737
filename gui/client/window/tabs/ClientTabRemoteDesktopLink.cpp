#include <utility>

#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/window/tabs/ClientTab.h"
#include "gui/client/window/tabs/ClientTabBase.h"

namespace klgui
{

void ClientTabRemoteDesktopLink::SetClientTab(const std::weak_ptr<ClientTab>& tab)
{
    std::lock_guard<std::mutex> lock(m_linkMutex);
    m_tab = tab;
}

std::shared_ptr<ClientTab> ClientTabRemoteDesktopLink::GetClientTab() const
{
    std::lock_guard<std::mutex> lock(m_linkMutex);
    return m_tab.lock();
}

void ClientTabRemoteDesktopLink::SetPanel(std::shared_ptr<CRemoteDesktopPanel> panel)
{
    std::lock_guard<std::mutex> lock(m_linkMutex);
    m_panel = std::move(panel);
}

std::shared_ptr<CRemoteDesktopPanel> ClientTabRemoteDesktopLink::GetPanel() const
{
    std::lock_guard<std::mutex> lock(m_linkMutex);
    return m_panel;
}

void ClientTabRemoteDesktopLink::TakeTab()
{
    const std::shared_ptr<ClientTab> tab = GetClientTab();
    const std::shared_ptr<CRemoteDesktopPanel> panel = GetPanel();
    const std::shared_ptr<CRemoteDesktop> remoteDesktop =
        panel ? panel->GetRemoteDesktop() : nullptr;
    if (!tab || !remoteDesktop)
    {
        return;
    }
    remoteDesktop->SetClientTab(std::weak_ptr<ClientTabBase>(tab));
}

}  // namespace klgui
