#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/master/MasterCommand.h"
#include "network/master/MasterLoginClient.h"
#include "network/master/MasterRequest.h"

namespace klnetwork
{

// The network side's login: the client login request and the start of a
// login run with the real neighbours (the master requests, the own keys and
// the machine's ID in the settings of the transport).
//
// Threads: any thread; the run's completion handler runs once, on the strand
// of the run's last request, and may drop the run.
class CMasterConnector
{
public:
    // Fills the client login request. Reading "LastKeepalivePerformance" and
    // the last keep-alive error empties them, so each is sent once.
    static void LoginUser(klhelper::MasterCommand& command);

    // Installs LoginUser as the process's login request, creates a login run
    // for `handler` and starts it. The run's requests all take `route`; the
    // first form takes the route of a request started now (the configured
    // master, the kind of "ConnectionProtocol", the proxy in use).
    static std::shared_ptr<MasterLoginClient> StartLogin(MasterLoginClient::Completion handler);
    static std::shared_ptr<MasterLoginClient> StartLogin(MasterLoginClient::Completion handler,
                                                         const MasterRoute& route);

    // The neighbours of a run whose requests take `route`.
    static MasterLoginClient::Neighbours LoginNeighbours(const MasterRoute& route);
};

// The text of the last failure of the keep-alive connection, which the next
// login reports once ("LastKeepaliveError"). Any thread.
void SetLastKeepAliveError(const std::wstring& text);
std::wstring TakeLastKeepAliveError();

}  // namespace klnetwork
