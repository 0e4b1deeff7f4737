#include "gui/server/CServerControl.h"

#include <string>

#include "core/logging/Logging.h"
#include "platform/application/HeadlessWindow.h"
#include "platform/process/SharedSlot.h"

namespace klgui
{
namespace
{

klplatform::SharedSlot<CServerControl> g_serverControl;

std::string ModeText(std::uint32_t mode)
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

}  // namespace

CServerControl::CServerControl(std::uint32_t connectionMode) : m_connectionMode(connectionMode) {}

CServerControl::~CServerControl() = default;

std::shared_ptr<CServerControl> CServerControl::GetInstance()
{
    return g_serverControl.Get();
}

std::shared_ptr<CServerControl> CServerControl::GetOrCreateInstance()
{
    return g_serverControl.GetOrCreate([] { return std::make_shared<CServerControl>(0); });
}

void CServerControl::SetInstance(std::shared_ptr<CServerControl> control)
{
    g_serverControl.Set(std::move(control));
}

std::shared_ptr<klplatform::HeadlessWindow> CServerControl::Window()
{
    std::lock_guard<std::mutex> lock(m_windowMutex);
    if (!m_window)
    {
        m_window = klplatform::HeadlessWindow::Create(kWindowTitle);
        m_window->SetLabel("Session", ModeText(m_connectionMode));
    }
    return m_window;
}

void CServerControl::SetConnectionMode(std::uint32_t connectionMode)
{
    m_connectionMode = connectionMode;
    Window()->SetLabel("Session", ModeText(connectionMode));
}

void CServerControl::Show()
{
    ++m_shows;
    Window()->Show();
}

bool CServerControl::IsShown() const
{
    std::lock_guard<std::mutex> lock(m_windowMutex);
    return m_window && m_window->IsVisible();
}

void CServerControl::NoSession(int reason)
{
    klhelper::Log(klhelper::LogFormat(L"CServerControl::NoSession(%1%)") % reason,
                  klhelper::LogLevelInfo);
    Window()->Hide();
}

}  // namespace klgui
