#include "gui/widgets/control/CControlMac.h"

#include <algorithm>
#include <utility>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/MissingWidgets.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "gui/widgets/control/ControlPanelButtonBar.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{
namespace
{

// The partner text of the header, as the recorder names partners too.
constexpr std::uint32_t kHeaderNameOptions = 60;

std::string PanelModeText(std::uint32_t mode)
{
    switch (mode)
    {
        case 1:
            return "Remote control";
        case 5:
            return "File transfer";
        case 6:
            return "VPN";
        case 9:
            return "Meeting";
        case 10:
            return "Remote support";
        default:
            return "Incoming session";
    }
}

struct PanelButtonKind
{
    int kind;
    const char* title;
    const char* picture;
};

// The widget buttons by kind; any other kind is the control menu's.
const PanelButtonKind kPanelButtons[] = {
    {1, "Video", "control_video_icon"},
    {2, "Audio", "control_audio_icon"},
    {3, "Chat", "control_chat_icon"},
    {4, "File share", "control_files_icon"},
    {5, "Whiteboard", "control_whiteboard_icon"},
};
const PanelButtonKind kPanelMenuButton{CControlMac::kMenuButtonKind, "Menu", "control_menu_icon"};

// The widget each button type opens.
const std::pair<int, WidgetType> kPanelButtonWidgets[] = {
    {1, kWidgetTypeVideo},     {2, kWidgetTypeAudioConference}, {3, kWidgetTypeChat},
    {4, kWidgetTypeFileShare}, {5, kWidgetTypeWhiteboard},
};

// The widget buttons that the bar can show, in bar order.
constexpr int kWidgetButtonTypes[] = {1, 2, 3, 4, 5};

// Why the button of the kind cannot act yet: no widget opens from the
// panel, nor does the control menu.
std::string PanelButtonUnavailableReason(int kind)
{
    const int widget = CControlMac::WidgetTypeOfButton(kind);
    return widget != 0 ? MissingWidgetReason(widget) : CControlMac::kControlMenuUnavailable;
}

constexpr const char* kPanelClosePicture = "control_close_icon";
constexpr double kPanelMargin = 12;

const PanelButtonKind& PanelButtonOf(int kind)
{
    for (const PanelButtonKind& button : kPanelButtons)
    {
        if (button.kind == kind)
        {
            return button;
        }
    }
    return kPanelMenuButton;
}

}  // namespace

CControlMac::CControlMac() = default;

CControlMac::~CControlMac()
{
    if (const auto window = std::exchange(m_window, nullptr))
    {
        window->Hide();
    }
}

void CControlMac::CreateView(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_window)
        {
            return;
        }
        m_viewName = name;
        m_window = klplatform::HeadlessWindow::Create(klhelper::WStringToUtf8(GetName()));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int button = kButtonCloseAll; button < kButtonMenu; ++button)
        {
            m_buttonFlags[button] = false;
        }
        m_buttonFlags[kButtonMenu] = true;
    }
    BuildViews(GetWindow());
    std::weak_ptr<IControl> weakSelf = weak_from_this();
    GetWindow()->SetCloseHandler(
        [weakSelf]
        {
            if (const auto self = weakSelf.lock())
            {
                self->Close();
            }
        });
    UpdateButtons();
    // Through the panel's refresh: a derived panel leaves the header as it
    // is while it is disabled.
    Refresh();
}

// The header above the button row, both at the panel's left edge.
void CControlMac::BuildViews(const std::shared_ptr<klplatform::HeadlessWindow>& window)
{
    auto session =
        std::make_shared<klplatform::TextView>("Session", "", klplatform::TextStyle::Headline);
    auto partner = std::make_shared<klplatform::TextView>("Partner", "");
    partner->SetSelectable(true);
    // Shown by the first refresh (a disabled panel has none).
    session->SetHidden(true);
    partner->SetHidden(true);
    auto buttons = std::make_shared<ControlPanelButtonBar>();
    auto panel = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 6);
    panel->AddArranged(session);
    panel->AddArranged(partner);
    panel->AddArranged(buttons);
    panel->SetFrame({kPanelMargin, kPanelMargin, kPanelWidth - 2 * kPanelMargin,
                     kPanelHeight - 2 * kPanelMargin});
    panel->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    klplatform::WindowFrame frame = window->GetFrame();
    frame.width = kPanelWidth;
    frame.height = kPanelHeight;
    window->SetFrame(frame);
    window->GetContentView()->AddSubview(panel);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessionText = std::move(session);
    m_partnerText = std::move(partner);
    m_buttonBar = std::move(buttons);
}

std::shared_ptr<klplatform::HeadlessWindow> CControlMac::GetWindow() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_window;
}

std::string CControlMac::GetViewName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_viewName;
}

std::int64_t CControlMac::GetWindowNumber() const
{
    const auto window = GetWindow();
    return window ? window->GetNumber() : 0;
}

bool CControlMac::HasController() const
{
    return GetWindow() != nullptr;
}

bool CControlMac::IsVisible() const
{
    const auto window = GetWindow();
    return window && window->IsVisible();
}

void CControlMac::StoreConnectionMode(std::uint32_t mode)
{
    m_connectionMode = mode;
}

void CControlMac::UpdateHeader()
{
    std::shared_ptr<klplatform::TextView> sessionText;
    std::shared_ptr<klplatform::TextView> partnerText;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sessionText = m_sessionText;
        partnerText = m_partnerText;
    }
    if (!sessionText || !partnerText)
    {
        return;
    }
    sessionText->SetText(PanelModeText(m_connectionMode));
    const auto session = GetSession();
    partnerText->SetText(session
                             ? klhelper::WStringToUtf8(session->GetPartnerName(kHeaderNameOptions))
                             : std::string());
    sessionText->SetHidden(false);
    partnerText->SetHidden(false);
}

void CControlMac::Show()
{
    ++m_shows;
    const std::string viewName = GetViewName();
    if (!HasController() && !viewName.empty())
    {
        // Destroyed when its last session went: a panel that is made once
        // per process would otherwise never show again.
        CreateView(viewName);
    }
    const auto window = GetWindow();
    if (!window)
    {
        klhelper::Log(L"CControlMac::Show: the panel has no view", klhelper::LogLevelWarning);
        return;
    }
    Refresh();
    window->Show();
    if (m_connectionMode == kMeetingMode)
    {
        SetWindowInMeetingBlacklist(window->GetNumber(), true);
    }
}

void CControlMac::Close()
{
    const auto window = GetWindow();
    if (!window)
    {
        return;
    }
    window->Hide();
    if (m_connectionMode == kMeetingMode)
    {
        SetWindowInMeetingBlacklist(window->GetNumber(), false);
    }
}

void CControlMac::Destroy()
{
    Close();
    std::shared_ptr<klplatform::HeadlessWindow> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped = std::move(m_window);
        m_sessionText.reset();
        m_partnerText.reset();
        m_buttonBar.reset();
    }
}

void CControlMac::SetWindowInMeetingBlacklist(std::int64_t windowNumber, bool add)
{
    klhelper::Log(
        klhelper::LogFormat(L"CControlMac: no meeting window blacklist to %1% window %2%") %
            (add ? L"add" : L"remove") % windowNumber,
        klhelper::LogLevelWarning);
}

void CControlMac::SetButtonEnabled(int buttonType, bool enabled)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_buttonFlags[buttonType] = enabled;
    }
    UpdateButtons();
}

bool CControlMac::IsButtonEnabled(int buttonType)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buttonFlags[buttonType];
}

std::vector<int> CControlMac::GetButtonBar() const
{
    std::vector<int> kinds;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const int kind : kWidgetButtonTypes)
    {
        const auto found = m_buttonFlags.find(kind);
        if (found != m_buttonFlags.end() && found->second)
        {
            kinds.push_back(kind);
        }
    }
    kinds.push_back(kMenuButtonKind);
    return kinds;
}

std::vector<std::string> CControlMac::GetButtonTitles() const
{
    std::shared_ptr<ControlPanelButtonBar> bar;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bar = m_buttonBar;
    }
    return bar ? bar->GetTitles() : std::vector<std::string>();
}

void CControlMac::UpdateButtons()
{
    std::shared_ptr<ControlPanelButtonBar> bar;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bar = m_buttonBar;
    }
    if (!bar)
    {
        return;
    }
    std::weak_ptr<IControl> weakSelf = weak_from_this();
    std::vector<ControlPanelButtonBar::Button> buttons;
    for (const int kind : GetButtonBar())
    {
        // No widget opens from the panel yet: each button shows why.
        const PanelButtonKind& shown = PanelButtonOf(kind);
        buttons.push_back(
            {shown.title, shown.picture, nullptr, PanelButtonUnavailableReason(kind)});
    }
    buttons.push_back({kCloseButtonTitle, kPanelClosePicture,
                       [weakSelf]
                       {
                           if (const auto self = weakSelf.lock())
                           {
                               self->CloseAllConnections();
                           }
                       },
                       std::string()});
    bar->SetButtons(buttons);
}

int CControlMac::WidgetTypeOfButton(int buttonType)
{
    for (const auto& [button, widget] : kPanelButtonWidgets)
    {
        if (button == buttonType)
        {
            return widget;
        }
    }
    return 0;
}

void CControlMac::OnControlMenuSelected(int item)
{
    if (item == kMenuSessionList)
    {
        ShowWidget(kWidgetTypeSessionList);
    }
    else if (item == kMenuBackMonitor)
    {
        ShowWidget(kWidgetTypeBackMonitor);
    }
}

void CControlMac::OnControlButtonSelected(int buttonType)
{
    const int widgetType = WidgetTypeOfButton(buttonType);
    if (widgetType != 0)
    {
        ShowWidget(widgetType);
    }
}

void CControlMac::SetSelfReference(const std::shared_ptr<CControlMac>& self)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_selfReference = self;
}

void CControlMac::Shutdown()
{
    Close();
    std::shared_ptr<CControlMac> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        released = std::move(m_selfReference);
    }
    // The panel may go with this reference: nothing of it is touched after.
}

std::vector<std::shared_ptr<IKLWidgetView>> CControlMac::GetWidgetViews() const
{
    std::vector<std::shared_ptr<IKLWidgetView>> views = IControl::GetWidgetViews();
    views.erase(std::remove_if(views.begin(), views.end(),
                               [](const std::shared_ptr<IKLWidgetView>& view)
                               { return !view->HasViewController(); }),
                views.end());
    return views;
}

void CControlMac::ApplyWidgetOrder()
{
    EnableButtonsOfShownWidgets();
}

void CControlMac::AddWidgetView(const std::weak_ptr<IKLWidgetView>& view, bool inFront)
{
    // Only a change of the list reaches the window: a view added twice
    // would otherwise be laid out twice.
    InsertWidgetView(view, inFront);
}

void CControlMac::RemoveWidgetView(const std::weak_ptr<IKLWidgetView>& view)
{
    EraseWidgetView(view);
}

void CControlMac::WidgetDropped(const std::shared_ptr<IKLWidgetView>& view, int /*position*/)
{
    if (!view || !HasController())
    {
        return;
    }
    ApplyWidgetOrder();
}

void CControlMac::SortWidgets(const std::vector<std::shared_ptr<IKLWidgetView>>& order)
{
    if (!HasController())
    {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(GetViewLock());
        std::vector<std::weak_ptr<IKLWidgetView>>& list = GetViewList();
        std::vector<std::shared_ptr<IKLWidget>> sorted;
        for (const auto& wanted : order)
        {
            const auto found = std::find_if(list.begin(), list.end(),
                                            [&wanted](const std::weak_ptr<IKLWidgetView>& entry)
                                            {
                                                const auto held = entry.lock();
                                                return held && held == wanted && WidgetOfView(held);
                                            });
            if (found != list.end())
            {
                sorted.push_back(WidgetOfView(found->lock()));
                list.erase(found);
            }
        }
        for (const auto& entry : list)
        {
            const auto widget = WidgetOfView(entry.lock());
            if (!widget)
            {
                continue;
            }
            if (widget->GetType() != kWidgetTypeBackMonitor)
            {
                sorted.push_back(widget);
                continue;
            }
            // The back monitor stays at the top, under a session list.
            const bool belowList =
                !sorted.empty() && sorted.front()->GetType() == kWidgetTypeSessionList;
            sorted.insert(belowList ? sorted.begin() + 1 : sorted.begin(), widget);
        }
        list.clear();
        for (const auto& widget : sorted)
        {
            list.push_back(widget->GetView());
        }
    }
    ApplyWidgetOrder();
}

void CControlMac::HideWidget(const std::shared_ptr<IKLWidget>& widget)
{
    if (widget)
    {
        HideWidgetView(widget->GetView());
    }
}

void CControlMac::UnhideWidget(const std::shared_ptr<IKLWidget>& widget)
{
    if (widget)
    {
        UnhideWidgetView(widget->GetView());
    }
}

void CControlMac::HideWidgetView(const std::shared_ptr<IKLWidgetView>& view)
{
    if (view)
    {
        ApplyWidgetOrder();
    }
}

void CControlMac::UnhideWidgetView(const std::shared_ptr<IKLWidgetView>& view)
{
    if (view)
    {
        ApplyWidgetOrder();
    }
}

std::shared_ptr<BaseControlWindowController> CControlMac::GetWindowController() const
{
    return nullptr;
}

}  // namespace klgui
