#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/io/CAcceptServer.h"
#include "core/io/CProcessConnector.h"
#include "core/wire/BCommand.h"

namespace klhelper
{
class CIntraProcessConnectorServer;
}

namespace kltest
{

// The accepting end of the local link as a test scripts it: it answers the
// challenge, checks the connecting end's digest, answers Control_InitIPC and
// records every command that arrives. Over TCP (an ephemeral loopback port)
// or through an in-process connector server.
//
// Threads: the connectors' notifications run on the I/O worker; every public
// operation may be called from any thread.
class ScriptedIpcService : public std::enable_shared_from_this<ScriptedIpcService>
{
public:
    struct Script
    {
        // Answers the challenge with a digest over the wrong constant.
        bool wrongDigest = false;
        // Answers the challenge with Control_InitIPC_Response instead of
        // Control_IPCAuth.
        bool answerWithOtherCommand = false;
        // Answers with a second Control_IPCAuth after the link is authenticated.
        bool repeatAuthAnswer = false;
        // Parameter 3 of the Control_InitIPC_Response, with the announcing
        // process's type added when includeAnnouncer is set; none leaves it
        // out.
        std::optional<std::uint32_t> runningMask = 1u;
        bool includeAnnouncer = true;
        // Answers Control_InitIPC with Control_DisconnectIPC reason 8.
        bool refuseVersion = false;
        // Accepts but never answers.
        bool silent = false;
    };

    static std::shared_ptr<ScriptedIpcService> Create(Script script);
    ~ScriptedIpcService();

    // Listens on 127.0.0.1 at an ephemeral port; returns the port.
    std::uint16_t ListenTcp();
    // The server of in-process links (made on first use).
    std::shared_ptr<klhelper::CIntraProcessConnectorServer> GetIntraProcessServer();

    // Commands received after the handshake (authentication commands are not
    // listed), in arrival order.
    std::vector<klhelper::BCommand> GetReceived() const;
    // Waits until a received command satisfies `match`; false after the
    // test's patience.
    bool WaitForCommand(const std::function<bool(const klhelper::BCommand&)>& match);
    static std::function<bool(const klhelper::BCommand&)> OfType(std::uint8_t type,
                                                                 std::uint8_t commandClass = 1);
    // Number of connections that completed the digest check.
    int GetAuthenticatedCount() const;
    int GetConnectionCount() const;

    // Sends to the most recent authenticated connection; false without one.
    bool Send(const klhelper::BCommand& command);
    // Closes every connection (the peer hears the link end).
    void CloseConnections();
    // Runs for each recorded command on the I/O worker.
    void SetOnCommand(std::function<void(const klhelper::BCommand&)> onCommand);

private:
    struct Connection;

    explicit ScriptedIpcService(Script script);
    klhelper::CProcessConnector::EventFunction MakeEventFunction();
    void OnEvent(const std::shared_ptr<klhelper::CProcessConnector>& connector,
                 klhelper::CProcessConnector::EventFuncError event);
    void OnCommand(Connection& connection, const klhelper::BCommand& command);
    Connection& FindOrAdd(const std::shared_ptr<klhelper::CProcessConnector>& connector);

    const Script m_script;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<klhelper::BCommand> m_received;
    int m_authenticated = 0;
    std::function<void(const klhelper::BCommand&)> m_onCommand;
    std::shared_ptr<klhelper::CAcceptServer> m_acceptServer;
    std::shared_ptr<klhelper::CIntraProcessConnectorServer> m_intraServer;
};

}  // namespace kltest
