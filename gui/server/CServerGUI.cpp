#include "gui/server/CServerGUI.h"

#include <cstring>
#include <vector>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/client/SessionManagerClient.h"
#include "gui/client/SessionManagerMeetingClient.h"
#include "gui/server/IncomingLoginHandler.h"
#include "gui/server/ManagementQueriesLink.h"
#include "gui/server/MultipleSessionManager.h"
#include "gui/server/SessionManagerServer.h"
#include "ipc/InterProcessBase.h"
#include "platform/process/SharedSlot.h"
#include "session/login/LoginManager.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace
{

klplatform::SharedSlot<CServerGUI> g_serverGUI;

// The desktop process, which captures the screen and injects input.
constexpr std::uint32_t kDesktopProcess = 4;
constexpr std::uint8_t kBlockedWindowsType = 24;
constexpr std::uint8_t kMeetingBlacklistType = 20;

void SendToDesktop(const klhelper::BCommand& command)
{
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        klhelper::Log(L"CServerGUI: no service link, the window list is not sent",
                      klhelper::LogLevelWarning);
        return;
    }
    endpoint->SendCommand(command, kDesktopProcess);
}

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

void CServerGUI::EnforcePasswordSecurity(int level)
{
    m_passwordSecurity = level;
    klhelper::Log(klhelper::LogFormat(L"CServerGUI::EnforcePasswordSecurity(%1%)") % level,
                  klhelper::LogLevelInfo);
}

void CServerGUI::BlockWindowForRemoteInput(std::int64_t windowId)
{
    std::vector<std::uint8_t> identifiers;
    {
        std::lock_guard<std::mutex> lock(m_blockedMutex);
        if (!m_blockedWindows.insert(windowId).second)
        {
            return;
        }
        identifiers.resize(m_blockedWindows.size() * sizeof(std::int64_t));
        std::size_t offset = 0;
        for (const std::int64_t id : m_blockedWindows)
        {
            // Little-endian, as every integer of the wire.
            for (std::size_t byte = 0; byte < sizeof(id); ++byte)
            {
                identifiers[offset++] =
                    static_cast<std::uint8_t>(static_cast<std::uint64_t>(id) >> (8 * byte));
            }
        }
    }
    klhelper::BCommand command(kBlockedWindowsType, 1, nullptr);
    command.AddParam(1, identifiers.data(), static_cast<std::int32_t>(identifiers.size()));
    SendToDesktop(command);
}

void CServerGUI::AddWindowToMeetingBlacklist(std::int64_t windowId)
{
    SendMeetingBlacklist(windowId, 20);
}

void CServerGUI::RemoveWindowFromMeetingBlacklist(std::int64_t windowId)
{
    SendMeetingBlacklist(windowId, 21);
}

void CServerGUI::SendMeetingBlacklist(std::int64_t windowId, std::uint32_t operation)
{
    std::uint8_t identifier[sizeof(windowId)];
    for (std::size_t byte = 0; byte < sizeof(windowId); ++byte)
    {
        identifier[byte] =
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(windowId) >> (8 * byte));
    }
    klhelper::BCommand command(kMeetingBlacklistType, 1, nullptr);
    command.AddParam(2, identifier, static_cast<std::int32_t>(sizeof(identifier)));
    command.AddParamUInt(4, operation);
    SendToDesktop(command);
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
    SessionManagerMeetingClient::ReleaseInstance();
    StopManager<SessionManagerClient>();
    StopManager<SessionManagerServer>();
    klshared::LoginManager::GetInstance()->EndAllLogins();
    klhelper::Log(L"CServerGUI::Shutdown()", klhelper::LogLevelInfo);
}

std::shared_ptr<CServerGUI> GetServerGUI()
{
    return g_serverGUI.Get();
}

void SetServerGUI(std::shared_ptr<CServerGUI> server)
{
    g_serverGUI.Set(std::move(server));
}

}  // namespace klgui
