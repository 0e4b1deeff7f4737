#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/CCommand.h"

namespace klasiolib
{
class RemoteSession;
}

namespace kltest
{

// The 32-byte record of CMD_REQUEST_UDP_TO_ROUTER as the router reads and
// writes it (little-endian; the address with its first number in the most
// significant byte). Written here from the wire layout, not with the
// client's own record.
struct RouterUdpRecord
{
    enum State : std::uint32_t
    {
        ClientRequest = 1,
        RouterResponse = 2,
        ClientResponse = 3,
        RouterAck = 4,
        InitByRouter = 5,
        ClientAck = 6
    };
    static constexpr std::size_t kSize = 32;

    std::uint16_t size = kSize;
    std::uint16_t port = 0;
    std::uint32_t state = 0;
    std::uint16_t connectionId = 0;
    std::uint16_t packetSize = 0;
    std::array<std::uint8_t, 16> echo{};
    std::uint32_t address = 0;

    // None for fewer than 32 bytes.
    static std::optional<RouterUdpRecord> Read(const std::uint8_t* bytes, std::size_t length);
    // The record, then zeros up to `length` (at least 32).
    klhelper::CCommand ToCommand(std::size_t length = kSize) const;
};

// The router's UDP side, on one IPv4 address of its own. A routing session's
// ClientRequest gets a UDP connection of the product's own, bound to an
// ephemeral port, and the RouterResponse naming it (a connection ID, packet
// size 1008, 16 random echo bytes), over the session. Each ClientResponse
// datagram that reaches that socket is checked (its echo, its length 1008 or
// 448 as its packet size says, zeros after the record) and, once the chosen
// number of good ones went unanswered, acknowledged with RouterAck over the
// session. The client's ClientAck turns the connection, aimed at where the
// good response came from, into the router's end of a UDP-to-router carrier
// on the session. With `invite`, both sessions of a pair hear InitByRouter
// as soon as they are paired.
//
// Threads: commands arrive on the sessions' strands, datagrams on the
// connections' strands; the paths and figures are guarded by one mutex that
// the handlers share with the fixture (a handler may outlive it).
class RouterUdpFixture
{
public:
    struct Options
    {
        std::string address = "127.0.0.1";
        bool invite = false;
        // Good ClientResponses left unanswered before the acknowledgement;
        // at or above 6 none is ever answered.
        std::size_t unansweredResponses = 0;
    };
    // One ClientResponse datagram as the router saw it.
    struct Response
    {
        std::size_t length = 0;
        bool echoMatches = false;
        bool zeroPadded = false;
        bool sizeMatches = false;
        bool Good() const
        {
            return echoMatches && zeroPadded && sizeMatches && (length == 1008 || length == 448);
        }
    };

    explicit RouterUdpFixture(Options options);
    ~RouterUdpFixture();
    RouterUdpFixture(const RouterUdpFixture&) = delete;
    RouterUdpFixture& operator=(const RouterUdpFixture&) = delete;

    bool Invites() const { return m_options.invite; }
    // On the session's strand.
    void Invite(klasiolib::RemoteSession& session);
    void TakeCommand(klasiolib::RemoteSession& session, const klhelper::CCommand& command);
    void SessionEnded(const klasiolib::RemoteSession& session);

    std::vector<Response> GetResponses() const;
    // Carriers the router's end has set up so far.
    std::size_t GetCarriers() const;
    // The client connection IDs of the requests it answered, in order.
    std::vector<std::uint16_t> GetRequests() const;

    struct Shared;

private:
    const Options m_options;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace kltest
