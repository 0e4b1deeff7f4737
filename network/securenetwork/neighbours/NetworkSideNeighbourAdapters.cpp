#include "network/securenetwork/neighbours/NetworkSideNeighbourAdapters.h"

#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "network/ipc/terminal/CTerminalServer.h"
#include "network/keepalive/CKeepAliveClient.h"
#include "network/keepalive/CKeepAliveClientClient.h"
#include "network/routerclock/KLRouterClock.h"
#include "transport/router/RouterCmd.h"

namespace klnetwork
{

bool KeepAliveRouterPath::SendRouterCommand(std::uint32_t destination, std::uint32_t sender,
                                            const klhelper::BCommand& command, AckHandler&& handler,
                                            std::chrono::seconds replyTimeout)
{
    const auto client = Kolmarinth_ClientFunctions::CKeepAliveClient::GetInstance();
    if (!client)
    {
        return false;
    }
    std::vector<klhelper::CCommand> chunks = klhelper::RouterCmd::MakeRouterCommands(
        command, destination, sender, std::move(handler), replyTimeout);
    client->SendCmds(std::move(chunks), true);
    return true;
}

void KeepAliveRouterClockSource::GetRouterTime(
    std::function<void(const boost::posix_time::ptime&)> callback)
{
    if (!callback)
    {
        return;
    }
    const auto client = CKeepAliveClientClient::GetClientInstance();
    const auto clock = client ? client->GetRouterClock() : nullptr;
    if (!clock)
    {
        klhelper::Log(L"KeepAliveRouterClockSource: no keep-alive client, no router time",
                      klhelper::LogLevelWarning);
        callback(boost::posix_time::not_a_date_time);
        return;
    }
    clock->SetTimeAvailableCallback(std::move(callback));
}

TerminalServerRegistry::TerminalServerRegistry(std::weak_ptr<CTerminalServer> terminalServer)
    : m_terminalServer(std::move(terminalServer))
{
}

std::vector<std::uint32_t> TerminalServerRegistry::GetRegisteredIDs()
{
    const auto terminal = m_terminalServer.lock();
    return terminal ? terminal->GetAllClientIDs() : std::vector<std::uint32_t>();
}

int TerminalServerRegistry::StartDesktopInSession(int osSession)
{
    const auto terminal = m_terminalServer.lock();
    return terminal ? terminal->StartDesktopInSession(osSession) : -1;
}

void TerminalServerRegistry::SetRemoteSessionFlag(int osSession)
{
    if (const auto terminal = m_terminalServer.lock())
    {
        terminal->SetRemoteSessionFlag(osSession, 1);
    }
}

}  // namespace klnetwork
