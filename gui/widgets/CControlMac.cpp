#include "gui/widgets/CControlMac.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/application/windows/HeadlessWindow.h"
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

std::string PanelButtonTitle(int kind)
{
    switch (kind)
    {
        case 1:
            return "Video";
        case 2:
            return "Audio";
        case 3:
            return "Chat";
        case 4:
            return "File share";
        case 5:
            return "Whiteboard";
        default:
            return "Menu";
    }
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
    std::weak_ptr<IControl> weakSelf = weak_from_this();
    GetWindow()->SetCloseHandler(
        [weakSelf]
        {
            if (const auto self = weakSelf.lock())
            {
                self->Close();
            }
        });
    RebuildButtons();
    Refresh();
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

void CControlMac::Refresh()
{
    const auto window = GetWindow();
    if (!window)
    {
        return;
    }
    window->SetLabel("Session", PanelModeText(m_connectionMode));
    const auto session = GetSession();
    window->SetLabel("Partner",
                     session ? klhelper::WStringToUtf8(session->GetPartnerName(kHeaderNameOptions))
                             : std::string());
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
    }
}

void CControlMac::SetWindowInMeetingBlacklist(std::int64_t windowNumber, bool add)
{
    klhelper::Log(
        klhelper::LogFormat(L"CControlMac: no meeting window blacklist to %1% window %2%") %
            (add ? L"add" : L"remove") % windowNumber,
        klhelper::LogLevelWarning);
}

void CControlMac::SetButtonState(int kind, std::uint8_t state)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_buttonStates[kind] = state;
    }
    RebuildButtons();
}

std::vector<int> CControlMac::GetButtonBar() const
{
    std::vector<int> kinds;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const int kind : GetAllButtonTypes())
    {
        const auto found = m_buttonStates.find(kind);
        if (found != m_buttonStates.end() && found->second != 0)
        {
            kinds.push_back(kind);
        }
    }
    kinds.push_back(kMenuButtonKind);
    return kinds;
}

void CControlMac::RebuildButtons()
{
    const auto window = GetWindow();
    if (!window)
    {
        return;
    }
    std::vector<klplatform::HeadlessWindow::Button> buttons;
    for (const int kind : GetButtonBar())
    {
        const std::string title = PanelButtonTitle(kind);
        buttons.push_back({title, "", true,
                           [title]
                           {
                               klhelper::Log(klhelper::LogFormat(L"CControlMac: the %1% button has "
                                                                 L"no widget view in this build") %
                                                 klhelper::Utf8ToWString(title),
                                             klhelper::LogLevelWarning);
                           }});
    }
    std::weak_ptr<IControl> weakSelf = weak_from_this();
    buttons.push_back({kCloseButtonTitle, "", true,
                       [weakSelf]
                       {
                           if (const auto self = weakSelf.lock())
                           {
                               self->CloseAllConnections();
                           }
                       }});
    window->SetButtons(std::move(buttons));
}

}  // namespace klgui
