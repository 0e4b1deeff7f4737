#include "gui/edition/ServerGUIInterface.h"

#include "core/identity/Int64Id.h"
#include "gui/client/SessionManagerClient.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerGUI.h"
#include "gui/server/SessionManagerServer.h"
#include "session/helpers/WindowsSessionStateManager.h"

namespace
{

// The connection mode of a meeting.
constexpr int kMeetingMode = 9;

std::int64_t WindowId(int windowNumber)
{
    return klhelper::Int64Id::FromInt(windowNumber).ToInt64();
}

bool ServesMeeting()
{
    const auto control = klgui::CServerControl::GetInstance();
    return control && control->GetConnectionMode() == kMeetingMode;
}

}  // namespace

void ServerGUIInterface::BlockKolmarinthWindowForRemoteInput(int windowNumber)
{
    if (const auto server = klgui::GetServerGUI())
    {
        server->BlockWindowForRemoteInput(WindowId(windowNumber));
    }
}

void ServerGUIInterface::AddWindowToMeetingBlacklist(int windowNumber)
{
    const auto server = klgui::GetServerGUI();
    if (server && ServesMeeting())
    {
        server->AddWindowToMeetingBlacklist(WindowId(windowNumber));
    }
}

void ServerGUIInterface::RemoveWindowFromMeetingBlacklist(int windowNumber)
{
    const auto server = klgui::GetServerGUI();
    if (server && ServesMeeting())
    {
        server->RemoveWindowFromMeetingBlacklist(WindowId(windowNumber));
    }
}

void ServerGUIInterface::EnforcePasswordSecurity(int level)
{
    if (const auto server = klgui::GetServerGUI())
    {
        server->EnforcePasswordSecurity(level);
    }
}

void ServerGUIInterface::GenerateNewSessionPassword(bool flag)
{
    if (const auto server = klgui::GetServerGUI())
    {
        server->GenerateNewSessionPassword(flag ? 1 : 0);
    }
}

void ServerGUIInterface::RemoveAllServerThreads()
{
    if (const auto manager = klgui::SessionManagerServer::Peek())
    {
        manager->RemoveAllServerThreads(0);
    }
}

void ServerGUIInterface::ScreenLocked()
{
    klshared::WindowsSessionStateManager::Instance().setLocalWindowsSessionInfo(7);
}

void ServerGUIInterface::ScreenUnlocked()
{
    klshared::WindowsSessionStateManager::Instance().setLocalWindowsSessionInfo(8);
}

bool ServerGUIInterface::AnyOutgoingConnections()
{
    const auto manager = klgui::SessionManagerClient::Peek();
    return manager && manager->AnyOutgoingConnections();
}
