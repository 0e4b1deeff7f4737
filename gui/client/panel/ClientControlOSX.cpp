#include "gui/client/panel/ClientControlOSX.h"

#include <algorithm>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/window/tabs/ClientTabBase.h"
#include "gui/widgets/WidgetManagerStandIn.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/connect/CConnectParam.h"

namespace klgui
{
namespace
{

constexpr const char* kPanelViewName = "ClientControl";

// The live panels of outgoing sessions, one a session.
std::mutex g_panelsMutex;
std::vector<std::weak_ptr<CClientControl>> g_panels;

void RegisterPanel(const std::shared_ptr<CClientControl>& panel)
{
    std::lock_guard<std::mutex> lock(g_panelsMutex);
    g_panels.erase(
        std::remove_if(g_panels.begin(), g_panels.end(),
                       [](const std::weak_ptr<CClientControl>& weak) { return weak.expired(); }),
        g_panels.end());
    g_panels.push_back(panel);
}

std::vector<std::shared_ptr<CClientControl>> LivePanels()
{
    std::lock_guard<std::mutex> lock(g_panelsMutex);
    std::vector<std::shared_ptr<CClientControl>> panels;
    for (const auto& weak : g_panels)
    {
        if (auto panel = weak.lock())
        {
            panels.push_back(std::move(panel));
        }
    }
    return panels;
}

}  // namespace

CClientControl::CClientControl(std::weak_ptr<CClient> session) : m_session(std::move(session)) {}

CClientControl::~CClientControl() = default;

std::wstring CClientControl::GetName() const
{
    return TranslateStringID(L"IDS_CLIENT_CONTROL_NAME");
}

std::shared_ptr<CServerClientBaseGUI> CClientControl::GetSession() const
{
    return m_session.lock();
}

bool CClientControl::HasSession(std::uint32_t sessionID) const
{
    const auto session = m_session.lock();
    return session && session->GetSessionID() == sessionID;
}

void CClientControl::CloseSessions(bool endForEverybody)
{
    if (const auto session = m_session.lock())
    {
        session->CloseByUser(endForEverybody);
    }
}

std::vector<std::shared_ptr<IManagedWidget>> CClientControl::GetWidgets(int widgetType) const
{
    std::vector<std::shared_ptr<IManagedWidget>> widgets;
    const auto session = m_session.lock();
    if (!session)
    {
        return widgets;
    }
    for (auto& widget :
         CWidgetManagerStandIn::GetInstance()->GetWidgetsOfSession(session->GetSessionID()))
    {
        if (widget && (widgetType == CWidgetManagerStandIn::kAllWidgets ||
                       widget->GetWidgetType() == widgetType))
        {
            widgets.push_back(std::move(widget));
        }
    }
    return widgets;
}

std::shared_ptr<IKLWidget> CClientControl::GetOrCreateWidget(int widgetType, bool, bool, bool)
{
    klhelper::Log(
        klhelper::LogFormat(L"CClientControl::GetOrCreateWidget(%1%) not implemented") % widgetType,
        klhelper::LogLevelWarning);
    return nullptr;
}

void CClientControl::AddTab(const std::weak_ptr<ClientTabBase>& tab)
{
    std::lock_guard<std::mutex> lock(m_tabMutex);
    m_tabs.insert(m_tabs.begin(), tab);
}

void CClientControl::RemoveTab(const std::shared_ptr<ClientTabBase>& tab)
{
    std::lock_guard<std::mutex> lock(m_tabMutex);
    m_tabs.erase(std::remove_if(m_tabs.begin(), m_tabs.end(),
                                [&tab](const std::weak_ptr<ClientTabBase>& weak)
                                {
                                    const auto held = weak.lock();
                                    return !held || held == tab;
                                }),
                 m_tabs.end());
}

std::shared_ptr<ClientTabBase> CClientControl::GetTab() const
{
    std::lock_guard<std::mutex> lock(m_tabMutex);
    for (const auto& weak : m_tabs)
    {
        if (auto tab = weak.lock())
        {
            return tab;
        }
    }
    return nullptr;
}

void CClientControl::AttachWidgets()
{
    const auto session = m_session.lock();
    if (!session)
    {
        return;
    }
    const auto self = std::dynamic_pointer_cast<IControl>(shared_from_this());
    const auto manager = CWidgetManagerStandIn::GetInstance();
    for (const auto& widget : manager->GetWidgetsOfSession(session->GetSessionID()))
    {
        manager->AttachWidgetToControl(widget, self, false, session->GetSessionID(), 0);
    }
}

void CClientControl::DisableAllPanels()
{
    for (const auto& panel : LivePanels())
    {
        panel->Disable();
    }
}

std::shared_ptr<ClientControlOSX> ClientControlOSX::Create(const std::shared_ptr<CClient>& session)
{
    auto panel = std::make_shared<ClientControlOSX>(session);
    if (session)
    {
        if (const auto param = session->GetConnectParam())
        {
            panel->StoreConnectionMode(param->GetConnectionMode());
        }
    }
    RegisterPanel(panel);
    panel->CreateView(kPanelViewName);
    return panel;
}

ClientControlOSX::ClientControlOSX(std::weak_ptr<CClient> session)
    : CClientControl(std::move(session))
{
}

ClientControlOSX::~ClientControlOSX() = default;

void ClientControlOSX::Enable()
{
    if (IsPanelEnabled())
    {
        return;
    }
    DisableAllPanels();
    SetPanelEnabled(true);
}

void ClientControlOSX::Disable()
{
    if (!IsPanelEnabled())
    {
        return;
    }
    if (!IsHidden())
    {
        Close();
    }
    SetPanelEnabled(false);
}

std::set<int> ClientControlOSX::GetEnabledButtonTypes() const
{
    std::set<int> kinds;
    const auto session = GetClient();
    if (!session)
    {
        return kinds;
    }
    if (session->GetInputOption(1))
    {
        kinds.insert(1);
    }
    if (session->GetInputOption(2) || session->GetInputOption(4))
    {
        kinds.insert(2);
    }
    if (session->GetInputOption(3))
    {
        kinds.insert(3);
    }
    return kinds;
}

void ClientControlOSX::Refresh()
{
    const auto mainThread = GetMainThreadCall();
    if (mainThread && !mainThread->IsMainThread())
    {
        const auto self = std::static_pointer_cast<ClientControlOSX>(shared_from_this());
        mainThread->PostAsync([self] { self->Refresh(); });
        return;
    }
    if (!GetClient() || !IsPanelEnabled())
    {
        return;
    }
    AttachWidgets();
    CControlMac::Refresh();
}

std::vector<ControlMenuItem> ClientControlOSX::GetMenuItems() const
{
    std::vector<ControlMenuItem> items;
    const auto session = GetClient();
    if (!session)
    {
        return items;
    }
    const auto param = session->GetConnectParam();
    const bool meeting = param && param->GetConnectionMode() == CControlMac::kMeetingMode;
    items.push_back({kMenuSessionList,
                     meeting ? L"IDS_WIDGET_SESSIONLIST_TITLE" : L"IDS_WIDGET_SESSIONLIST_TITLE_RC",
                     false});
    if (const auto tab = GetTab())
    {
        const bool scaled = tab->IsScaled();
        items.push_back({kMenuSeparator, L"", false});
        items.push_back({kMenuHeading, L"IDS_SCALING", false});
        items.push_back({kMenuScaleOriginal, L"IDS_SCALE_ORIGINAL", !scaled});
        items.push_back({kMenuScaleScaled, L"IDS_SCALE_SCALED", scaled});
    }
    return items;
}

void ClientControlOSX::OnMenuItem(int kind)
{
    const auto tab = GetTab();
    if (!tab)
    {
        return;
    }
    if (kind == kMenuScaleScaled)
    {
        tab->SetScalingMode(kScalingScaled);
    }
    else if (kind == kMenuScaleOriginal)
    {
        tab->SetScalingMode(kScalingOriginal);
    }
}

void ClientControlOSX::OnControlMenuSelected(int item)
{
    if (item == kMenuScaleOriginal || item == kMenuScaleScaled)
    {
        OnMenuItem(item);
        return;
    }
    CControlMac::OnControlMenuSelected(item);
}

}  // namespace klgui
