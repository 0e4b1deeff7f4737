/*
 * Holds the tabs of an outgoing session, brings the session's widgets into its panel and offers a
 * scaling menu that acts on the newest tab. Create puts each panel in a file-wide list, and Enable
 * walks that list to disable the live panels before it switches its own on. Refresh moves to the
 * main thread and attaches the widgets before the base class refreshes. The session is held
 * weakly, so methods that need it lock it first and do nothing, or return empty, once it is gone.
 */
#include "gui/client/panel/ClientControlOSX.h"

#include <algorithm>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/window/tabs/ClientTabBase.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace
{

constexpr const char* kPanelViewName = "ClientControl";

// The live panels of outgoing sessions, one a session.
std::mutex g_panelsMutex;
// Weak entries, so that the list keeps no panel alive; a dead entry stays until the next
// RegisterPanel.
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

// The strong copies let a caller run panel methods after the mutex is released, and keep those
// panels alive until the caller drops the list.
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
    bool closedAny = false;
    // The loop runs over a copy, so a tab that removes itself while closing neither invalidates it
    // nor meets a held m_tabMutex.
    for (const auto& weak : GetClientTabs())
    {
        if (const auto tab = weak.lock())
        {
            // The tab's windows close when their mediator agrees; the flag
            // tells the session's end whether it ends for everybody.
            tab->SetForceEndCollaboration(endForEverybody);
            tab->RequestClose(false);
            // Notes the request, not its outcome: with one live tab the session is not ended here,
            // even if that tab stays open.
            closedAny = true;
        }
    }
    if (!closedAny)
    {
        // No window is left to end the session through: the session ends
        // here, so that closing the panel never leaves it running unseen.
        if (const auto session = m_session.lock())
        {
            session->CloseByUser(endForEverybody);
        }
    }
}

// A widget that exists already is returned as it is; the three flags count only when a new one is
// made.
std::shared_ptr<IKLWidget> CClientControl::GetOrCreateWidget(int widgetType, bool atFront,
                                                             bool activate, bool show)
{
    const auto session = LockSession();
    if (!session)
    {
        return nullptr;
    }
    const auto manager = CWidgetManager::GetInstance();
    if (auto widget = manager->GetWidget(widgetType, session))
    {
        return widget;
    }
    return manager->CreateClientWidget(widgetType, session, atFront, activate, show, false);
}

void CClientControl::AddClientTab(const std::weak_ptr<ClientTabBase>& tab)
{
    std::lock_guard<std::mutex> lock(m_tabMutex);
    // Inserting at the front keeps index 0 the newest tab, which GetFirstClientTab relies on.
    // Duplicates are not looked for: a tab added twice has two entries, and RemoveClientTab takes
    // out the first.
    m_tabs.insert(m_tabs.begin(), tab);
}

namespace
{

// The index of the live `wanted` in `tabs`; -1 when it expired or is not
// there.
int IndexOfTab(const std::vector<std::weak_ptr<ClientTabBase>>& tabs,
               const std::weak_ptr<ClientTabBase>& wanted)
{
    // Locked before the search because an expired pointer locks to null, which would match the
    // first dead entry in the list.
    const auto tab = wanted.lock();
    if (!tab)
    {
        return -1;
    }
    for (std::size_t index = 0; index < tabs.size(); ++index)
    {
        if (tabs[index].lock() == tab)
        {
            return static_cast<int>(index);
        }
    }
    return -1;
}

}  // namespace

void CClientControl::RemoveClientTab(const std::weak_ptr<ClientTabBase>& tab)
{
    // Held from the search to the erase, so that no insertion moves the
    // entry in between.
    std::lock_guard<std::mutex> lock(m_tabMutex);
    // IndexOfTab takes no lock itself. FindClientTab would lock m_tabMutex a second time on this
    // thread, which std::mutex does not allow.
    const int index = IndexOfTab(m_tabs, tab);
    if (index >= 0)
    {
        m_tabs.erase(m_tabs.begin() + index);
    }
}

std::vector<std::weak_ptr<ClientTabBase>> CClientControl::GetClientTabs() const
{
    std::lock_guard<std::mutex> lock(m_tabMutex);
    return m_tabs;
}

int CClientControl::FindClientTab(const std::weak_ptr<ClientTabBase>& tab) const
{
    // The search runs on a copy, so the index may be out of date once another thread adds or
    // removes a tab.
    return IndexOfTab(GetClientTabs(), tab);
}

std::shared_ptr<ClientTabBase> CClientControl::GetFirstClientTab() const
{
    std::lock_guard<std::mutex> lock(m_tabMutex);
    return m_tabs.empty() ? nullptr : m_tabs.front().lock();
}

namespace
{

std::mutex g_stateSourceMutex;
CClientControl::WidgetStateSource g_stateSource;

// The bytes of a widget type's four state bytes (byte 0 lowest).
constexpr std::uint32_t kStateAvailableByte = 0xFF;
constexpr std::uint32_t kStateStartByte = 0xFF00;
constexpr std::uint32_t kStateHiddenByte = 0xFF000000;

// The state value of the connect parameters that marks a session made by a
// change of direction.
constexpr std::uint32_t kPanelCameFromDirectionChange = 2;
constexpr std::uint32_t kPanelRemoteControlMode = 1;

}  // namespace

void CClientControl::SetWidgetStateSource(WidgetStateSource source)
{
    std::lock_guard<std::mutex> lock(g_stateSourceMutex);
    g_stateSource = std::move(source);
}

bool CClientControl::BuildWidgetStates(const CServerClientBaseGUI& session,
                                       bool onlyWhenSynchronised, WidgetStates& states)
{
    // Copied under the mutex and called without it, so the source may take its time or its own
    // locks without holding up SetWidgetStateSource.
    WidgetStateSource source;
    {
        std::lock_guard<std::mutex> lock(g_stateSourceMutex);
        source = g_stateSource;
    }
    if (!source)
    {
        klhelper::Log(L"CClientControl: no source of the sessions' widget states",
                      klhelper::LogLevelWarning);
        return false;
    }
    return source(session, onlyWhenSynchronised, states);
}

void CClientControl::CreateInitialWidgets()
{
    const auto session = LockSession();
    if (!session)
    {
        return;
    }
    const auto participants = session->GetParticipantManager();
    // Without a participant manager this is false, so video and whiteboard are tried as well.
    const bool allCapabilities = participants && participants->IsAllCapabilitiesMode();
    WidgetStates states;
    // The result needs no check: when nothing is filled in, stateOf finds no type, gives 0 for
    // each, and CreateInitialWidget makes nothing.
    BuildWidgetStates(*session, false, states);
    const auto stateOf = [&states](WidgetType type)
    {
        const auto found = states.find(type);
        return found == states.end() ? 0u : found->second;
    };
    // The order the widgets stack in at the start.
    CreateInitialWidget(kWidgetTypeSessionList, stateOf(kWidgetTypeSessionList));
    CreateInitialWidget(kWidgetTypeFileShare, stateOf(kWidgetTypeFileShare));
    if (!allCapabilities)
    {
        CreateInitialWidget(kWidgetTypeVideo, stateOf(kWidgetTypeVideo));
    }
    CreateInitialWidget(kWidgetTypeAudioConference, stateOf(kWidgetTypeAudioConference));
    if (!allCapabilities)
    {
        CreateInitialWidget(kWidgetTypeWhiteboard, stateOf(kWidgetTypeWhiteboard));
    }
    CreateInitialWidget(kWidgetTypeChat, stateOf(kWidgetTypeChat));
}

void CClientControl::CreateInitialWidget(WidgetType type, std::uint32_t states)
{
    // Any nonzero value in a byte counts as set. 0x00000101 is available and wanted at the start,
    // so it passes; 0x00000001 is only available and stops here; 0x01000101 passes and is hidden
    // below.
    if ((states & kStateAvailableByte) == 0 || (states & kStateStartByte) == 0)
    {
        return;
    }
    // As GetOrCreateWidget returns an existing widget, a repeated call makes no second one, but
    // still hides it when byte 3 is set.
    const auto widget = GetOrCreateWidget(type, false, false, true);
    const auto view = widget ? widget->GetView() : nullptr;
    if (view && (states & kStateHiddenByte) != 0)
    {
        view->Hide(false);
    }
}

void CClientControl::AttachSessionWidgets()
{
    const auto session = LockSession();
    // Refresh calls this each time it runs, so the flag keeps later calls from showing and adding
    // the views again.
    if (m_widgetsAttached || !session)
    {
        return;
    }
    const auto widgets = CWidgetManager::GetInstance()->GetWidgetsOfSession(
        std::weak_ptr<CServerClientBaseGUI>(session), kAllWidgetTypes);
    const auto param = session->GetConnectParam();
    const std::uint32_t state = param ? param->directionChanged : 0;
    // In remote control (mode 1) a state of 2 goes on and a state of 0 returns. Without connect
    // parameters the mode is not tested, and the widgets found are attached.
    if (widgets.empty() || (param && param->GetConnectionMode() == kPanelRemoteControlMode &&
                            state != kPanelCameFromDirectionChange))
    {
        return;
    }
    for (const auto& widget : widgets)
    {
        const auto view = widget ? widget->GetView() : nullptr;
        if (!view)
        {
            continue;
        }
        // A view the user hid before the change of direction stays hidden.
        view->Unhide(state == kPanelCameFromDirectionChange);
        // Only the adding is limited to one view a type; a further view of the same type has still
        // been through Unhide above.
        if (!HasWidgetOfType(widget->GetType()))
        {
            AddWidgetView(view, false);
        }
    }
    ApplyWidgetOrder();
    // Set only at the end, so that the early returns above leave the attachment open for the next
    // Refresh.
    m_widgetsAttached = true;
}

void CClientControl::DisableAllPanels()
{
    // Walks the copies from LivePanels, so g_panelsMutex is not held while Disable closes a panel.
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
            // Stored before CreateView, so that the mode is in place when the view is made.
            // Without a session or connect parameters the base class's value stays.
            panel->StoreConnectionMode(param->GetConnectionMode());
        }
    }
    // Registered here and not in the constructor, since the list needs a weak pointer and there is
    // none before make_shared returns.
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
    // This panel is in the list too, but its flag is still off, so its own Disable returns at
    // once. Setting the flag before this call would switch the panel off again.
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
        // Close runs while the panel still counts as enabled; the flag falls afterwards.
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
    // Either option is enough for kind 2, and with both on the set holds it once.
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
        // The strong pointer keeps the panel alive until the posted call runs. That call enters
        // Refresh again, now on the main thread, and goes past this branch.
        const auto self = std::static_pointer_cast<ClientControlOSX>(shared_from_this());
        mainThread->PostAsync([self] { self->Refresh(); });
        return;
    }
    // Tested after the move to the main thread, because the session may end or the panel be
    // disabled while the call waits. Without a main-thread object the work runs on the caller's
    // thread.
    if (!GetClient() || !IsPanelEnabled())
    {
        return;
    }
    AttachSessionWidgets();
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
    // Missing connect parameters count as no meeting, so the remote-control title is used.
    const bool meeting = param && param->GetConnectionMode() == CControlMac::kMeetingMode;
    items.push_back({kMenuSessionList,
                     meeting ? L"IDS_WIDGET_SESSIONLIST_TITLE" : L"IDS_WIDGET_SESSIONLIST_TITLE_RC",
                     false});
    // Without a live newest tab the menu holds the session list alone. Otherwise exactly one of
    // the two scaling entries carries true, taken from the tab's current state.
    if (const auto tab = GetFirstClientTab())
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
    const auto tab = GetFirstClientTab();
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
    // Only the scaling kinds are taken here; the session list entry must reach the base class, as
    // OnMenuItem ignores it.
    if (item == kMenuScaleOriginal || item == kMenuScaleScaled)
    {
        OnMenuItem(item);
        return;
    }
    CControlMac::OnControlMenuSelected(item);
}

}  // namespace klgui
