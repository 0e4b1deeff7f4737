/*
 * Plays the router's side of a handshake that ends with a session gaining a UDP carrier. A
 * ClientRequest makes TakeCommand open a UDP socket and answer with its port and a random echo.
 * TakeResponse judges the client's datagrams on that socket, and the first good one not
 * deliberately skipped is answered with RouterAck. A ClientAck then has the carrier built and
 * added. Paths, results and counts live in Shared under one mutex, while socket work runs on the
 * connection's strand and carrier work on the session's strand. SessionEnded drops a session's
 * path.
 */
#include "tests/support/transport/RouterUdpFixture.h"

#include <algorithm>
#include <random>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/system/system_error.hpp>

#include "core/bytes/ValueSerialization.h"
#include "core/io/IOStrand.h"
#include "core/io/IOStrandNative.h"
#include "core/logging/Logging.h"
#include "core/wire/CommandTypes.h"
#include "transport/carriers/CarrierActivators.h"
#include "transport/carriers/CarrierContainer.h"
#include "transport/carriers/CarrierFactory.h"
#include "transport/connections/CCommandStreamParser.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/udp/buffers/PeekStreamBuf.h"
#include "transport/udp/buffers/UdpCmdBufferFactory.h"
#include "transport/udp/buffers/UdpCmdBufferHandle.h"
#include "transport/udp/connection/CUdpConnection.h"
#include "transport/udp/connection/IUdpSocket.h"

namespace kltest
{

std::optional<RouterUdpRecord> RouterUdpRecord::Read(const std::uint8_t* bytes, std::size_t length)
{
    // Checked before any field is read, because the last one reaches byte 31. Extra bytes are
    // accepted and ignored, and an unknown state passes through for the caller to judge.
    if (bytes == nullptr || length < kSize)
    {
        return std::nullopt;
    }
    RouterUdpRecord record;
    record.size = klhelper::ReadLE16(bytes);
    record.port = klhelper::ReadLE16(bytes + 2);
    record.state = klhelper::ReadLE32(bytes + 4);
    record.connectionId = klhelper::ReadLE16(bytes + 8);
    record.packetSize = klhelper::ReadLE16(bytes + 10);
    std::copy(bytes + 12, bytes + 28, record.echo.begin());
    record.address = klhelper::ReadLE32(bytes + 28);
    return record;
}

klhelper::CCommand RouterUdpRecord::ToCommand(std::size_t length) const
{
    // The length can only enlarge the command: 1008 gives the record followed by zeros, while
    // anything below kSize still gives a whole record. The size field is written as it stands and
    // is not derived from this length.
    std::vector<std::uint8_t> bytes(std::max(length, kSize), 0);
    klhelper::WriteLE16(bytes.data(), size);
    klhelper::WriteLE16(bytes.data() + 2, port);
    klhelper::WriteLE32(bytes.data() + 4, state);
    klhelper::WriteLE16(bytes.data() + 8, connectionId);
    klhelper::WriteLE16(bytes.data() + 10, packetSize);
    std::copy(echo.begin(), echo.end(), bytes.begin() + 12);
    klhelper::WriteLE32(bytes.data() + 28, address);
    return klhelper::CCommand(klhelper::CMD_REQUEST_UDP_TO_ROUTER, bytes.data(),
                              static_cast<std::uint32_t>(bytes.size()));
}

namespace
{
using Endpoint = boost::asio::ip::udp::endpoint;

// Both announced to the client in the RouterResponse and applied to the router's own connection
// once the client acknowledges, so the two ends work with the same figure.
constexpr std::uint16_t kOfferedPacketSize = 1008;

// One client's UDP path to the router, from its request to the carrier.
struct RouterUdpPath
{
    std::shared_ptr<klasiolib::CUdpConnection> connection;
    // Weak, so a path waiting for its client does not keep the session alive; each handler locks
    // it and gives up when the session has gone.
    std::weak_ptr<klasiolib::RemoteSession> session;
    std::uint16_t clientID = 0;
    std::array<std::uint8_t, 16> echo{};
    // How many good responses are still to be left without an acknowledgement; counts down to
    // zero.
    std::size_t unanswered = 0;
    // Where the acknowledged response came from.
    std::optional<Endpoint> client;
    // Set once a ClientAck has been accepted, before the carrier exists, and not reset if creating
    // it fails. Only a new ClientRequest, which makes a new path, gives the session another try.
    bool carrier = false;
};

std::array<std::uint8_t, 16> RandomEcho()
{
    std::random_device device;
    std::array<std::uint8_t, 16> echo{};
    for (auto& byte : echo)
    {
        byte = static_cast<std::uint8_t>(device());
    }
    return echo;
}

// Posted onto the connection's strand: it closes unless a carrier took it.
void CloseUnattached(const std::shared_ptr<klasiolib::CUdpConnection>& connection)
{
    // The check runs on the strand, so it sees the connection as it is then, not as it was when
    // posted. The captured pointer keeps the connection alive until the handler has run.
    connection->GetStrand().Post(
        [connection]
        {
            if (!connection->GetCarrier())
            {
                connection->Close(false);
            }
        });
}
}  // namespace

// Held by shared_ptr because handlers posted to strands can run after the fixture is destroyed.
struct RouterUdpFixture::Shared
{
    mutable std::mutex mutex;
    // Keyed by the session's raw address, at most one path each. An entry left after its session
    // is gone could be mistaken for that of a later session at the same address, hence
    // SessionEnded.
    std::map<const klasiolib::RemoteSession*, std::shared_ptr<RouterUdpPath>> paths;
    std::vector<Response> responses;
    std::vector<std::uint16_t> requests;
    std::size_t carriers = 0;
};

namespace
{
using Shared = RouterUdpFixture::Shared;

void ReceiveNextResponse(const std::shared_ptr<Shared>& shared,
                         const std::shared_ptr<RouterUdpPath>& path);

// What one datagram on the path's socket was; true when it is the good
// response the router acknowledges.
bool TakeResponse(Shared& shared, RouterUdpPath& path, klasiolib::UdpCmdBufferHandle& buffer,
                  std::size_t count, const Endpoint& sender)
{
    buffer.CommitReceived(count);
    const klasiolib::PeekStreamBuf& bytes = buffer.GetStreamBuf();
    klasiolib::CCommandStreamParser parser;
    parser.Append(bytes.Data(), bytes.Size());
    klhelper::CCommand command;
    klasiolib::CCommandHeader header;
    // A true result from Parse is treated as no usable command. Such a datagram, or one with
    // another command type, is not recorded and the caller goes on receiving.
    if (parser.Parse(command, header) ||
        command.GetCommandType() != klhelper::CMD_REQUEST_UDP_TO_ROUTER)
    {
        return false;
    }
    const auto record = RouterUdpRecord::Read(command.GetData(), command.GetLength());
    if (!record || record->state != RouterUdpRecord::ClientResponse)
    {
        return false;
    }
    RouterUdpFixture::Response response;
    response.length = command.GetLength();
    response.echoMatches = record->echo == path.echo;
    // The record must state the length that really arrived: a packetSize of 1008 in a 1008-byte
    // command matches, in a 1000-byte one it does not.
    response.sizeMatches = record->packetSize == command.GetLength();
    // Starting at kSize is in range because Read has already refused anything shorter.
    response.zeroPadded = std::all_of(command.GetData() + RouterUdpRecord::kSize,
                                      command.GetData() + command.GetLength(),
                                      [](std::uint8_t byte) { return byte == 0; });
    // The lock also covers the path's client and unanswered fields, since TakeCommand looks at
    // client from the session's side.
    std::lock_guard<std::mutex> lock(shared.mutex);
    // Stored before it is judged, so GetResponses also reports bad responses and those left
    // unanswered.
    shared.responses.push_back(response);
    if (!response.Good() || path.client)
    {
        return false;
    }
    // With unansweredResponses at 2, the first two good responses are recorded but get no
    // RouterAck; the third sets client and is acknowledged.
    if (path.unanswered > 0)
    {
        --path.unanswered;
        return false;
    }
    path.client = sender;
    return true;
}

void ReceiveNextResponse(const std::shared_ptr<Shared>& shared,
                         const std::shared_ptr<RouterUdpPath>& path)
{
    klasiolib::CUdpConnection& connection = *path->connection;
    const auto buffer = connection.GetBufferFactory()->CreateForReceive();
    const auto sender = std::make_shared<Endpoint>();
    // The pending receive holds the shared state weakly, so it does not prolong it once the
    // fixture is gone.
    const std::weak_ptr<Shared> weak = shared;
    // The buffer and sender are passed by reference and filled later, so the handler captures
    // their shared pointers to keep them alive until completion. Binding to the strand keeps
    // completions in step with the other work on this connection.
    connection.GetSocket().AsyncReceiveFrom(
        *buffer, *sender,
        boost::asio::bind_executor(
            connection.GetStrand().GetNative().strand,
            [weak, path, buffer, sender](const boost::system::error_code& error, std::size_t count)
            {
                const auto owner = weak.lock();
                // Ends the loop: without a new receive, the handler's hold on the path is
                // released.
                if (error || !owner)
                {
                    return;
                }
                if (!TakeResponse(*owner, *path, *buffer, count, *sender))
                {
                    ReceiveNextResponse(owner, path);
                    return;
                }
                // The socket is the carrier's from here: nothing else reads it.
                if (const auto session = path->session.lock())
                {
                    RouterUdpRecord ack;
                    ack.state = RouterUdpRecord::RouterAck;
                    session->SendCmd(ack.ToCommand(), nullptr, nullptr,
                                     klasiolib::CarrierType_Router);
                }
            }));
}

// The router's end of the carrier, on the session's strand.
void AddRouterCarrier(const std::shared_ptr<Shared>& shared,
                      const std::shared_ptr<klasiolib::RemoteSession>& session,
                      const std::shared_ptr<klasiolib::CUdpConnection>& connection)
{
    // Checked here, on the session's strand, because the session may have begun to end while the
    // work was passing between strands.
    if (session->IsDefaultCarrierEnding())
    {
        CloseUnattached(connection);
        return;
    }
    std::shared_ptr<klasiolib::Carrier> carrier;
    try
    {
        carrier = klasiolib::CarrierFactory::CreateCarrier(
            connection, session, session->GetReadBufferSize(), klasiolib::CarrierType_UdpToRouter,
            false);
    }
    catch (const klhelper::CException& exception)
    {
        klhelper::LogException(L"RouterUdpFixture: the router's UDP carrier", exception);
        CloseUnattached(connection);
        return;
    }
    // Activation is left to the callback, which runs with the carrier the session has added.
    session->AddRequestedCarrier(klasiolib::CarrierType_UdpToRouter, carrier,
                                 [](const std::shared_ptr<klasiolib::Carrier>& added,
                                    klasiolib::CarrierContainer&) { added->Activate(); });
    std::lock_guard<std::mutex> lock(shared->mutex);
    ++shared->carriers;
}
}  // namespace

RouterUdpFixture::RouterUdpFixture(Options options)
    : m_options(std::move(options)), m_shared(std::make_shared<Shared>())
{
}

RouterUdpFixture::~RouterUdpFixture()
{
    // The paths are moved out under the lock and closed after it is released, so no strand is
    // posted to while the mutex is held.
    std::map<const klasiolib::RemoteSession*, std::shared_ptr<RouterUdpPath>> paths;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        paths.swap(m_shared->paths);
    }
    for (const auto& entry : paths)
    {
        CloseUnattached(entry.second->connection);
    }
}

void RouterUdpFixture::Invite(klasiolib::RemoteSession& session)
{
    // Only sends the invitation; no path exists until the client answers with a ClientRequest.
    RouterUdpRecord invitation;
    invitation.state = RouterUdpRecord::InitByRouter;
    session.SendCmd(invitation.ToCommand(), nullptr, nullptr, klasiolib::CarrierType_Router);
}

void RouterUdpFixture::TakeCommand(klasiolib::RemoteSession& session,
                                   const klhelper::CCommand& command)
{
    const auto record = RouterUdpRecord::Read(command.GetData(), command.GetLength());
    if (!record)
    {
        return;
    }
    if (record->state == RouterUdpRecord::ClientRequest)
    {
        auto path = std::make_shared<RouterUdpPath>();
        try
        {
            path->connection = klasiolib::CUdpConnection::PlcFactory();
        }
        catch (const boost::system::system_error& error)
        {
            klhelper::Log(
                klhelper::LogFormat(L"RouterUdpFixture: no UDP socket: %1%") % error.what(),
                klhelper::LogLevelError);
            // Leaves before anything is stored: the request is not listed and an earlier path of
            // the session stays in place.
            return;
        }
        // The session must already be owned by a shared_ptr, otherwise shared_from_this throws.
        path->session = session.shared_from_this();
        path->clientID = record->connectionId;
        path->echo = RandomEcho();
        path->unanswered = m_options.unansweredResponses;
        std::shared_ptr<RouterUdpPath> previous;
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            // A repeated request replaces the session's path; the old one is carried out of the
            // lock and its connection closed below unless a carrier has it.
            previous = std::exchange(m_shared->paths[&session], path);
            m_shared->requests.push_back(record->connectionId);
        }
        if (previous)
        {
            CloseUnattached(previous->connection);
        }
        // The option must be dotted IPv4 text, since make_address_v4 throws on anything else.
        const std::uint32_t address = boost::asio::ip::make_address_v4(m_options.address).to_uint();
        const auto shared = m_shared;
        path->connection->GetStrand().Post(
            [shared, path, address]
            {
                boost::system::error_code error;
                const Endpoint local = path->connection->GetSocket().LocalEndpoint(error);
                const auto routerSession = path->session.lock();
                if (error || !routerSession)
                {
                    return;
                }
                // The receive is started before the response goes out, so a reader is waiting by
                // the time the client learns the port.
                ReceiveNextResponse(shared, path);
                RouterUdpRecord response;
                response.state = RouterUdpRecord::RouterResponse;
                response.port = local.port();
                response.address = address;
                response.connectionId = path->connection->GetLocalID();
                response.packetSize = kOfferedPacketSize;
                response.echo = path->echo;
                routerSession->SendCmd(response.ToCommand(), nullptr, nullptr,
                                       klasiolib::CarrierType_Router);
            });
        return;
    }
    if (record->state != RouterUdpRecord::ClientAck)
    {
        return;
    }
    std::shared_ptr<RouterUdpPath> path;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        const auto found = m_shared->paths.find(&session);
        // An acknowledgement counts only after a good response has fixed the client's endpoint,
        // and only once. Testing and setting carrier under the same lock keeps a repeated
        // ClientAck from adding a second carrier.
        if (found == m_shared->paths.end() || !found->second->client || found->second->carrier)
        {
            return;
        }
        path = found->second;
        path->carrier = true;
    }
    const auto shared = m_shared;
    // A strong reference, unlike the path's own, so the session lives through both strand hops.
    const auto owner = session.shared_from_this();
    path->connection->GetStrand().Post(
        [shared, path, owner]
        {
            klasiolib::CUdpConnection& connection = *path->connection;
            const Endpoint client = *path->client;
            // The peer's address, partner ID and packet size are set before the hop to the
            // session's strand, so the carrier is created on a connection that already knows its
            // peer.
            connection.GetSocket().RemoteEndpoint() = client;
            connection.SetRemoteAddress(client.address().to_v4().to_uint(), client.port());
            connection.SetPartnerID(path->clientID);
            connection.RaiseMaxPacketSize(kOfferedPacketSize);
            owner->GetStrand().Post([shared, path, owner]
                                    { AddRouterCarrier(shared, owner, path->connection); });
        });
}

void RouterUdpFixture::SessionEnded(const klasiolib::RemoteSession& session)
{
    std::shared_ptr<RouterUdpPath> path;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        const auto found = m_shared->paths.find(&session);
        if (found == m_shared->paths.end())
        {
            return;
        }
        // Copied out before the erase, which would otherwise drop the map's reference to the path
        // still needed for closing.
        path = found->second;
        m_shared->paths.erase(found);
    }
    CloseUnattached(path->connection);
}

std::vector<RouterUdpFixture::Response> RouterUdpFixture::GetResponses() const
{
    // Returns a copy made under the lock, so the caller can read it while strands keep adding
    // responses.
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->responses;
}

std::size_t RouterUdpFixture::GetCarriers() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->carriers;
}

std::vector<std::uint16_t> RouterUdpFixture::GetRequests() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->requests;
}

}  // namespace kltest
