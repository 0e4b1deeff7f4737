#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "tests/support/transport/FixtureServer.h"

namespace kltest
{

// A keep-alive server on loopback. For every client it answers CMD_IDENTIFY
// and CMD_REQUESTKEEPALIVE2 with its own identify (or stays silent), answers
// router pings as a buddy command or as a router command (or not at all),
// hands the CMD_ROUTERCMD chunks it gets to the router behind it, sends
// CMD_TIMEOUT, CMD_ROUTE_CMD_TO_CLIENT and whatever a test gives it, drops
// its connections, and records what it got. The other command records that
// clients send in CMD_BUDDY and CMD_BUDDY_ENCRYPTED go, decrypted, to the
// buddy-record sink (the account service): RSA for the test servers' key,
// AES under the buddy session key that the client's last login record
// (type 4) carried in parameter 43. A record cut into several pieces is not
// joined (account requests fit in one); a piece that does not decrypt or
// parse is dropped.
//
// Threads: its sessions' handlers on their strands; the rest from any thread
// (the state is guarded by a mutex).
class KeepAliveServerFixture
{
public:
    static constexpr std::uint32_t kServerClientID = 777001;

    enum class PongForm
    {
        Buddy,
        RouterCommand,
        None
    };

    struct Received
    {
        std::uint32_t clientID = 0;
        klhelper::CCommand command;
    };

    // What a CMD_ROUTERCMD chunk from a client goes to.
    using ChunkSink = std::function<void(const klhelper::CCommand& chunk, std::uint32_t clientID)>;
    // What a client's command record goes to; called on its session's
    // strand, outside the fixture's lock (it may send to clients).
    using BuddyRecordSink =
        std::function<void(const klhelper::BCommand& record, std::uint32_t clientID)>;

    struct State;

    // `port` 0: an ephemeral port; a fixed one, and a loopback address
    // other than 127.0.0.1, only in a private network namespace.
    explicit KeepAliveServerFixture(
        std::uint16_t port = 0, const std::string& host = "127.0.0.1",
        FixtureServer::Listening listening = FixtureServer::Listening::Tcp);
    ~KeepAliveServerFixture();
    KeepAliveServerFixture(const KeepAliveServerFixture&) = delete;
    KeepAliveServerFixture& operator=(const KeepAliveServerFixture&) = delete;

    std::uint16_t GetPort() const { return m_Server.GetPort(); }

    void SetAnswerIdentify(bool answer);
    void SetPongForm(PongForm form);
    void SetChunkSink(ChunkSink sink);
    void SetBuddyRecordSink(BuddyRecordSink sink);
    // Without a network side: hands `record` to the sink as if the client
    // had sent it, on the caller's thread.
    void DeliverBuddyRecord(const klhelper::BCommand& record, std::uint32_t clientID);
    // While set, SendBuddyRecord hands its records to `tap` (outside the
    // fixture's lock) and answers true instead of sending them.
    void SetBuddyRecordTap(BuddyRecordSink tap);

    // To the client's session; false when the client has none.
    bool SendToClient(std::uint32_t clientID, std::vector<klhelper::CCommand> commands);
    void SendTimeout(std::uint32_t clientID);
    void SendRouteCmdToClient(std::uint32_t clientID, std::uint32_t targetID,
                              const klhelper::CCommand& wrapped);
    // --- What the servers send a machine outside its sessions.
    // A packet of `type` whose payload is a zero 24-byte addressing block
    // followed by `body` (the CMD_BUDDY family and the route-buddy requests).
    bool SendBuddyPacket(std::uint32_t clientID, std::uint16_t type,
                         const std::vector<std::uint8_t>& body);
    // The record as CMD_BUDDY: whole, or with `pieceSize` cut into pieces of
    // that many record bytes each (the last one shorter).
    bool SendBuddyRecord(std::uint32_t clientID, const klhelper::BCommand& record,
                         std::size_t pieceSize = 0);
    // CMD_REQUESTCONNECT: the IDs, the router and the session number in
    // their 48-byte layout, cut to or padded with zeros to `length` bytes.
    bool SendRequestConnect(std::uint32_t clientID, std::uint32_t sourceID, std::uint32_t remoteID,
                            const std::string& router, std::uint32_t sessionNumber,
                            std::size_t length = 48);
    // CMD_NEW_MASTERLOGIN with the wait time and, when given, the flags.
    bool SendNewMasterLogin(std::uint32_t clientID, std::uint32_t waitMilliseconds,
                            std::optional<std::uint32_t> flags);
    // CMD_REQUESTROUTE_BUDDY, or CMD_REQUESTROUTE_ENCRYPTED with the record
    // in the AES form under `sessionKey` (a CRC-32 of the padded record,
    // then its AES-CBC ciphertext).
    bool SendRouteBuddyRequest(std::uint32_t clientID, const klhelper::BCommand& record);
    bool SendRouteBuddyRequestEncrypted(std::uint32_t clientID, const klhelper::BCommand& record,
                                        const klhelper::ByteArrayTuple& sessionKey);
    // A transport command carried by a router command from the server to
    // `targetID`.
    bool SendRouterCarried(std::uint32_t clientID, std::uint32_t targetID,
                           const klhelper::CCommand& carried);

    // Ends every client's session at once, without goodbye: a reconnect finds
    // nothing to continue.
    void DropConnections();

    std::vector<Received> GetReceived() const;
    std::size_t CountReceived(std::uint16_t type) const;
    // The router pings the clients sent.
    std::size_t CountPings() const;
    bool HasClient(std::uint32_t clientID) const;
    std::size_t GetSessionCount() const { return m_Server.Sessions().size(); }

private:
    std::shared_ptr<State> m_State;
    FixtureServer m_Server;
};

}  // namespace kltest
