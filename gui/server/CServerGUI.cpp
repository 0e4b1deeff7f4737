#include "gui/server/CServerGUI.h"

#include "core/logging/Logging.h"
#include "gui/client/SessionManagerClient.h"
#include "gui/client/SessionManagerMeetingClient.h"
#include "gui/server/IncomingLoginHandler.h"
#include "gui/server/ManagementQueriesLink.h"
#include "gui/server/MultipleSessionManager.h"
#include "gui/server/SessionManagerServer.h"
#include "ipc/InterProcessBase.h"
#include "session/login/LoginManager.h"

namespace klgui
{
namespace
{

template <typename Manager>
void StopManager()
{
    if (const auto manager = Manager::Peek())
    {
        manager->StopAll();
    }
}

}  // namespace

std::shared_ptr<CServerGUI> CServerGUI::Create()
{
    return std::make_shared<CServerGUI>();
}

void CServerGUI::RegisterCommandHandler()
{
    klhelper::Log(L"CServerGUI::RegisterCommandHandler()", klhelper::LogLevelVerbose);
    const auto endpoint = klinterprocessbase::InterProcessBase::GetEndpoint();
    if (!endpoint || m_loginHandler)
    {
        return;
    }
    klshared::SetManagementQueries(std::make_shared<ManagementQueriesLink>());
    m_loginHandler = std::make_shared<IncomingLoginHandler>();
    klinterprocessbase::IpcCommandHandlerBase::RegisterForCommands(m_loginHandler, endpoint);
}

void CServerGUI::GenerateNewSessionPassword(int /*flag*/)
{
    // Incoming sessions are refused until the incoming side exists, so there
    // is no password to make yet; saying so is better than a stored dummy.
    klhelper::Log(L"CServerGUI::GenerateNewSessionPassword(): incoming sessions are not available",
                  klhelper::LogLevelWarning);
}

void CServerGUI::Shutdown()
{
    if (m_shutDown)
    {
        return;
    }
    m_shutDown = true;
    StopManager<MultipleSessionManager>();
    StopManager<SessionManagerMeetingClient>();
    StopManager<SessionManagerClient>();
    StopManager<SessionManagerServer>();
    klshared::LoginManager::GetInstance()->EndAllLogins();
    klhelper::Log(L"CServerGUI::Shutdown()", klhelper::LogLevelInfo);
}

}  // namespace klgui
