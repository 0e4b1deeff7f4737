#include "gui/mainwindow/AboutController.h"

#include "app/environment/AboutInformation.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

AboutController::AboutController() : KLWindowController("About Kolmarinth") {}

void AboutController::AwakeFromNib()
{
    const AboutInformation information = GetAboutInformation();
    m_version = information.versionText;
    m_date = information.dateText;
    m_serverID = information.serverIdText;
    const bool terminalServer = klhelper::IsTerminalServerMode();
    m_hideUserID = !terminalServer;
    m_hideServerID = !terminalServer;
    m_kolmarinthID = information.ownIdText;
    m_hideUserID = terminalServer && information.allowUserIdInTerminalServerMode;

    const auto& window = GetWindow();
    window->SetLabel("Version", klhelper::WStringToUtf8(m_version));
    window->SetLabel("Date", klhelper::WStringToUtf8(m_date));
    if (m_hideUserID)
    {
        window->RemoveLabel("ID");
    }
    else
    {
        window->SetLabel("ID", klhelper::WStringToUtf8(m_kolmarinthID));
    }
    if (m_hideServerID)
    {
        window->RemoveLabel("Server ID");
    }
    else
    {
        window->SetLabel("Server ID", klhelper::WStringToUtf8(m_serverID));
    }
}

void AboutController::ShowAboutWindow()
{
    AwakeFromNib();
    ShowWindow();
}

void AboutController::WindowWillClose()
{
    SetInstance(nullptr);
}

}  // namespace klgui
