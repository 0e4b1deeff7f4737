#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "tests/support/transport/FixtureServer.h"
#include "tests/support/transport/RouterUdpFixture.h"
#include "transport/router/RouterCmd.h"
#include "transport/router/RouterControlCommands.h"

namespace klasiolib
{
class RemoteSession;
}

namespace klhelper
{
class CRCmdAck;
}

namespace kltest
{

class KeepAliveServerFixture;
class RouterMeetingsFixture;

// The router behind a KeepAliveServerFixture. It takes the CMD_ROUTERCMD
// chunks the server receives and passes each to the client it names when
// that client is connected to the server; one remote client ID it plays
// itself: it reassembles what is sent there and, when an acknowledgement is
// asked for, answers with a reply, with result 6, from another sender, or not
// at all. A chunk for anyone else gets a no-route report from the router
// when its flag 8 asks for one. It listens on a port of its own (for
// routing sessions of the machine: it keeps every transport command that
// arrives there, in order, with the reason of each CMD_ENDSESSION, and plays
// the partner behind the router by sending scripted transport commands on
// the newest of those sessions).
//
// Threads: the chunks arrive on the server sessions' strands; the state is
// guarded by a mutex, and sending goes through the server.
class RouterFixture
{
public:
    static constexpr std::uint32_t kRouterClientID = 777002;
    static constexpr std::uint32_t kRemoteClientID = 777100;
    static constexpr std::uint32_t kOtherSenderID = 777101;

    enum class RemoteAnswer
    {
        AckWithReply,
        NotHandled,
        FromOtherSender,
        Silent
    };

    // A complete command the remote client received.
    struct Completed
    {
        klhelper::tRouterCmd lastHeader;
        klhelper::BCommand command;
    };

    // `port` 0: an ephemeral port for the router's own sessions; a fixed
    // one, and a loopback address other than 127.0.0.1, only in a private
    // network namespace.
    explicit RouterFixture(KeepAliveServerFixture& server, std::uint16_t port = 0,
                           const std::string& host = "127.0.0.1",
                           FixtureServer::Listening listening = FixtureServer::Listening::Tcp);
    ~RouterFixture();
    RouterFixture(const RouterFixture&) = delete;
    RouterFixture& operator=(const RouterFixture&) = delete;

    std::uint16_t GetPort() const { return m_Own.GetPort(); }

    void SetRemoteAnswer(RemoteAnswer answer, klhelper::BCommand reply = klhelper::BCommand());
    // Sends a command from the remote client to the target, through the
    // server; answers the command ID.
    std::uint32_t SendFromRemote(std::uint32_t targetID, const klhelper::BCommand& command,
                                 bool wantAck);
    // Passes chunks as they are from the remote client to the target.
    void SendChunksFromRemote(std::uint32_t targetID, std::vector<klhelper::CCommand> chunks);

    std::vector<Completed> GetCompleted() const;

    // The router's own time service: a command of class 11, type 3, that a
    // client addresses to itself is answered by the router with the text in
    // parameter 1 of the acknowledgement's reply, or, without a text, not
    // at all. Silent until a text is set.
    void SetRouterTimeAnswer(std::optional<std::wstring> text);
    // The same with the text made for each request (the current time of a
    // router that runs for longer); takes the place of a set text until
    // cleared with a null source.
    void SetRouterTimeSource(std::function<std::wstring()> source);
    std::size_t GetRouterTimeRequests() const;
    // A control command (acknowledgement, type 1, or no-route report, type
    // 2) the remote client received.
    struct Control
    {
        std::uint8_t type = 0;
        std::uint32_t senderID = 0;
        klasiolib::RouterControlFields fields;
    };
    std::vector<Control> GetControlReceived() const;
    std::size_t GetNoRouteReportsSent() const;
    std::size_t GetForwardedChunks() const;
    // Hears every chunk that goes to a connected client, before it is passed
    // on (on the sending client's session strand).
    void SetForwardObserver(
        std::function<void(const klhelper::tRouterCmd& header, const klhelper::CCommand& chunk)>
            observer);

    // What the fixture keeps (its sessions' handlers write to it).
    struct State;

    // --- Routing sessions of the machine on the router's own port.
    struct RoutingCommand
    {
        std::uint16_t type = 0;
        std::vector<std::uint8_t> payload;
    };
    // Every transport command received on the routing sessions, in order.
    std::vector<RoutingCommand> GetRoutingCommands() const;
    // Those of one type.
    std::vector<RoutingCommand> GetRoutingCommands(std::uint16_t type) const;
    // The reason of each CMD_ENDSESSION received there.
    std::vector<std::uint32_t> GetEndSessionReasons() const;
    // The partner's command on the newest routing session with a peer;
    // false when there is none.
    bool SendAsPartner(const klhelper::CCommand& command);
    // Routing sessions whose default carrier is not ending.
    std::size_t LiveRoutingSessions() const;
    // The live routing sessions end at once, without goodbye.
    void DropRoutingSessions();

    // --- Machines the router plays itself (as the certificate authority):
    // what is sent to `id` is reassembled per sender and handed to `answer`;
    // when an acknowledgement is asked for, the answer is its reply, sent in
    // the name of `id`, and no answer acknowledges the command as not
    // handled. Called on the sending client's session strand, outside the
    // fixture's lock; a null `answer` ends the service.
    using ServedMachine = std::function<std::optional<klhelper::BCommand>(
        const klhelper::BCommand& command, std::uint32_t senderID)>;
    void ServeMachine(std::uint32_t id, ServedMachine answer);

    // --- Machines of this process that speak for themselves on the router
    // (a loopback service with a secure channel of its own). What is sent
    // to `id` is reassembled per sender and handed to `receiver` with an
    // acknowledgement: its completion goes back to the sender as the
    // router's acknowledgement command (whether one was asked for or not,
    // the originator's wait decides). Acknowledgements and no-route reports
    // sent to `id` end the waits of this process's acknowledgement map, as
    // a keep-alive client's session does. Called on the sending client's
    // session strand, outside the fixture's lock; a null `receiver` ends the
    // machine.
    using HostedReceiver =
        std::function<void(const klhelper::BCommand& command, std::uint32_t senderID,
                           const std::shared_ptr<klhelper::CRCmdAck>& ack)>;
    void HostMachine(std::uint32_t id, HostedReceiver receiver);
    // Sends in the name of a hosted machine: to a connected client, a
    // served or another hosted machine. The handler is registered in the
    // acknowledgement map (its time-out reports "Timeout"); false, without
    // a call, when `senderID` is not hosted.
    bool SendFromHosted(std::uint32_t senderID, std::uint32_t targetID,
                        const klhelper::BCommand& command, klrcmd::ReplyHandler handler,
                        std::chrono::seconds replyTimeout);

    // --- Pairing. A routing session's CMD_REQUESTCONNECT (the caller) is
    // handed to the called machine, which connects its waiting session with
    // CMD_CONNECTTOWAITINGTHREAD for the same connection number; the two are
    // then paired: each hears the other's identification, every further
    // command (but the session set-up's own) is relayed to the other side,
    // and the end of one ends the other.
    using CalledMachine = std::function<void(const std::vector<std::uint8_t>& request)>;
    void SetCalledMachine(CalledMachine called);

    // --- As a partner in the same network: a TCP session of its own to the
    // machine's LAN port on 127.0.0.1, whose commands are kept like those
    // of the routing sessions. False when the connect fails.
    bool ConnectAsLanPartner(std::uint16_t port);
    bool SendAsLanPartner(const klhelper::CCommand& command);

    // --- UDP to the router (RouterUdpFixture), off until enabled; enabled
    // once, before any machine connects. CMD_REQUEST_UDP_TO_ROUTER is the
    // router's own and never relayed.
    void EnableUdp(RouterUdpFixture::Options options);
    // None while off.
    const RouterUdpFixture* GetUdp() const;
    // What the router relayed between paired sessions, by the carrier it
    // arrived on (1 the TCP carrier, 3 UDP to the router). A priority
    // command leaves over the partner's UDP carrier when it has one.
    struct Relayed
    {
        std::size_t commands = 0;
        std::uint64_t bytes = 0;
        // The command types in the order they were relayed, for a person
        // looking into a run that relayed more than it should have.
        std::vector<std::uint16_t> types;
    };
    Relayed GetRelayed(std::uint32_t arrivedOver) const;

    // --- Meetings (RouterMeetingsFixture): a routing session that asks for
    // a meeting is handed to `meetings` instead of being paired; null stops.
    void HostMeetings(std::shared_ptr<RouterMeetingsFixture> meetings);

private:
    void TakeChunk(const klhelper::CCommand& chunk, std::uint32_t fromClientID);
    void ForRemote(const klhelper::CCommand& chunk, const klhelper::tRouterCmd& header);
    // True when the chunk was the router's to answer.
    bool ForRouterTime(const klhelper::CCommand& chunk, const klhelper::tRouterCmd& header);
    // True when the target is a machine the router plays.
    bool ForServedMachine(const klhelper::CCommand& chunk, const klhelper::tRouterCmd& header);
    // True when the target is a hosted machine.
    bool ForHostedMachine(const klhelper::CCommand& chunk, const klhelper::tRouterCmd& header);
    // Router commands to a connected client or a hosted machine.
    void Deliver(std::uint32_t targetID, std::vector<klhelper::CCommand> chunks);

    KeepAliveServerFixture& m_Server;
    std::shared_ptr<State> m_State;
    FixtureServer m_Own;
    std::shared_ptr<klasiolib::RemoteSession> m_LanPartner;
};

}  // namespace kltest
