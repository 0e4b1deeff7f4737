#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "transport/connections/IConnection.h"
#include "transport/sessions/RemoteSessionFactories.h"

namespace klasiolib
{

// Listens on one TCP address and port, accepts incoming sockets one at a
// time, creates the connection object of the port's kind with a new incoming
// session (IConnection::CreateConnection) and starts it. Before a socket is
// used it enforces a per-address connect limit over a time window
// ("DoSPreventionTimeInterval", "DoSPreventionConnectLimit", on port 80
// "DoSPreventionConnectLimitHttp"; a limit of 0 switches it off) and a cap
// on the open connections of the port's kind (the port's "MaxConnections…"
// setting; 0 switches it off): at the cap a non-HTTP listener closes for a
// second, an HTTP one still admits addresses with a running HTTP session.
// Changed settings apply from the next accepted socket.
//
// Not the accept server of the local IPC link (core/CAcceptServer.h); both
// share the rule for transient accept errors.
//
// Threads: completion handlers and timers run on the server's strand;
// settings observers post the new values onto it. The process-wide registry
// has its own mutex. A pending accept holds the server.
class CAcceptServer : public std::enable_shared_from_this<CAcceptServer>
{
public:
    static constexpr int kBacklog = 128;

    // By port number: 5936 is refused with "SSL deactivated"; other ports map
    // to their connection kind (an unknown port to kind 0, which accepts
    // nothing). Throws klhelper::CException: "ListenIP not specified",
    // "Accept server could not be started: " and the error's text.
    static std::shared_ptr<CAcceptServer> CreateAcceptServer(
        const std::string& listenAddress, std::uint16_t port,
        const IncomingSessionFactories& factories);
    // By connection kind, on any port (tests listen on port 0).
    static std::shared_ptr<CAcceptServer> CreateAcceptServer(
        const std::string& listenAddress, std::uint16_t port, IConnection::PortIndex portIndex,
        const IncomingSessionFactories& factories);
    static void StopAcceptServer(const std::shared_ptr<CAcceptServer>& server);
    static void StopAllAcceptServers();
    static void ReleaseAllAcceptServers();
    // Stops and lets go of every server and refuses each later
    // CreateAcceptServer for the rest of the process ("Accept server could
    // not be started: the program is ending"). The program calls it in its
    // shutdown, before the I/O service goes: a server that a late settings
    // change made would otherwise outlive the service its timers use. Any
    // thread but a worker of the I/O service.
    static void EndAcceptingForGood();

    ~CAcceptServer();
    CAcceptServer(const CAcceptServer&) = delete;
    CAcceptServer& operator=(const CAcceptServer&) = delete;

    // Stops the cleanup timer, cancels the reopen pause and closes the
    // acceptor; any thread. Once it returned no connection is started or
    // made any more, also after an accept that completed just before; the
    // pending connection closes and its session ends.
    void Stop();
    // The port listened on (the bound port after port 0).
    std::uint16_t GetPort() const;
    // Erases the connect records whose window has passed; posted onto the
    // strand every 5 seconds.
    void RemoveExpiredConnectRecords();

private:
    struct Impl;

    CAcceptServer(const std::string& listenAddress, std::uint16_t port,
                  IConnection::PortIndex portIndex, const IncomingSessionFactories& factories);

    void ObserveSettings();
    void StartListening();
    void StartAccept();
    void HandleAccept(const boost::system::error_code& error);
    bool CheckOverloadAcceptConnection();
    void RejectPendingConnection();
    void ClosePendingConnection();
    void ScheduleReopen();
    void HandleReopenTimer(const boost::system::error_code& error);
    void ScheduleAcceptRetry();
    std::wstring LogPrefix() const;

    std::unique_ptr<Impl> m_impl;
};

}  // namespace klasiolib
