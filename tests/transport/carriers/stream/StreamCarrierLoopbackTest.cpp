// Carriers of an accepted and an outgoing session talking over loopback TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/transport/HandlerCounter.h"
#include "tests/support/transport/LoopbackRelay.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/base/AsioLibError.h"
#include "transport/carriers/stream/TcpCarrier.h"
#include "transport/connections/CCommandStreamParser.h"

namespace klasiolib
{
namespace
{
using namespace std::chrono_literals;
using kltest::HandlerCounter;
using kltest::SessionRecorder;
using kltest::WaitForTransport;

constexpr std::uint16_t kDataType = 120;  // above 89: routed data

struct LoopbackPair
{
    explicit LoopbackPair(kltest::SessionOptions serverOptions = {},
                          kltest::SessionOptions clientOptions = {},
                          SessionType type = SessionType::SessionType_MasterConnect)
        : serverRecorder(serverOptions), clientRecorder(clientOptions)
    {
        server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                   serverRecorder.Factories());
        bool connected = false;
        client = kltest::ConnectSession(server->GetPort(), type, clientRecorder, &connected);
        EXPECT_TRUE(connected);
        clientSession = client->GetRemoteSession();
    }

    RemoteSession& Server() { return *serverRecorder.At(0)->raw; }

    kltest::TransportEnvironment environment;
    SessionRecorder serverRecorder;
    SessionRecorder clientRecorder;
    std::shared_ptr<CAcceptServer> server;
    std::shared_ptr<IConnection> client;
    std::shared_ptr<RemoteSession> clientSession;
};

void ExpectInOrder(const std::vector<klhelper::CCommand>& commands, std::size_t count)
{
    ASSERT_EQ(count, commands.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(i, kltest::IndexOf(commands[i])) << "at " << i;
    }
}

TEST(StreamCarrierLoopbackTest, NumberedCommandsArriveInOrderAndAcknowledgementsReleaseThem)
{
    LoopbackPair pair;
    HandlerCounter handlers;
    constexpr std::size_t kCount = 40;
    for (std::uint32_t i = 0; i < kCount; ++i)
    {
        pair.clientSession->SendCmd(kltest::NumberedPayloadCommand(kDataType, i, 100 + i * 50),
                                    handlers.Make("sent" + std::to_string(i)),
                                    handlers.Make("acked" + std::to_string(i)), CarrierType_Router);
    }
    auto serverRecord = pair.serverRecorder.At(0);
    ASSERT_TRUE(WaitForTransport([&] { return serverRecord->CommandCount() == kCount; }));
    ExpectInOrder(serverRecord->Commands(), kCount);
    for (std::uint32_t i = 0; i < kCount; ++i)
    {
        ASSERT_TRUE(handlers.WaitFor("sent" + std::to_string(i)));
    }
    // Nothing goes back yet: the acknowledgements wait for a long header.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(0, handlers.Count("acked0"));

    // The server's own commands carry the acknowledgement.
    HandlerCounter serverHandlers;
    pair.Server().SendCmd(kltest::NumberedPayloadCommand(kDataType, 0, 10),
                          serverHandlers.Make("sent"), serverHandlers.Make("acked"),
                          CarrierType_Router);
    ASSERT_TRUE(handlers.WaitForAll());
    const auto order = handlers.Order();
    for (std::uint32_t i = 0; i < kCount; ++i)
    {
        const auto sent = std::find(order.begin(), order.end(), "sent" + std::to_string(i));
        const auto acked = std::find(order.begin(), order.end(), "acked" + std::to_string(i));
        EXPECT_LT(sent, acked) << i;
        EXPECT_FALSE(handlers.Error("acked" + std::to_string(i)));
    }

    // The client has nothing to send: its CMD_ACK goes out 5 s later, not before.
    ASSERT_TRUE(serverHandlers.WaitFor("sent"));
    kltest::AdvanceTransportClock(4000ms);
    EXPECT_EQ(0, serverHandlers.Count("acked"));
    kltest::AdvanceTransportClock(1100ms);
    EXPECT_TRUE(serverHandlers.WaitFor("acked"));
    auto clientRecord = pair.clientRecorder.At(0);
    EXPECT_EQ(1u, clientRecord->CommandCount());
}

TEST(StreamCarrierLoopbackTest, WithoutLongHeadersNothingIsNumberedAndAckHandlersFailAtOnce)
{
    kltest::SessionOptions shortHeaders;
    shortHeaders.ccmd2 = false;
    LoopbackPair pair(shortHeaders, shortHeaders);
    HandlerCounter handlers;
    for (std::uint32_t i = 0; i < 5; ++i)
    {
        pair.clientSession->SendCmd(kltest::NumberedPayloadCommand(kDataType, i, 30),
                                    handlers.Make("sent" + std::to_string(i)),
                                    handlers.Make("acked" + std::to_string(i)), CarrierType_Router);
    }
    ASSERT_TRUE(handlers.WaitForAll());
    EXPECT_EQ(error::make_error_code(error::ack_handler_not_supported), handlers.Error("acked3"));
    auto serverRecord = pair.serverRecorder.At(0);
    ASSERT_TRUE(WaitForTransport([&] { return serverRecord->CommandCount() == 5; }));
    ExpectInOrder(serverRecord->Commands(), 5);
    EXPECT_FALSE(pair.Server().HasFeatureFlag(kFeatureCCmd2));
}

TEST(StreamCarrierLoopbackTest, AnEmptyBatchCompletesBothHandlersOnceWithFinalCommandQueued)
{
    LoopbackPair pair;
    HandlerCounter handlers;
    pair.clientSession->SendCmds({}, handlers.Make("sent"), handlers.Make("acked"),
                                 CarrierType_Router);
    ASSERT_TRUE(handlers.WaitForAll());
    EXPECT_EQ(error::make_error_code(error::final_command_queued), handlers.Error("sent"));
}

TEST(StreamCarrierLoopbackTest, ABatchCompletesWithItsLastCommand)
{
    LoopbackPair pair;
    HandlerCounter handlers;
    std::vector<klhelper::CCommand> batch;
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        batch.push_back(kltest::NumberedPayloadCommand(kDataType, i, 64));
    }
    pair.clientSession->SendCmds(batch, handlers.Make("sent"), handlers.Make("acked"),
                                 CarrierType_Router);
    ASSERT_TRUE(handlers.WaitFor("sent"));
    pair.Server().SendCmd(klhelper::CCommand(kDataType), nullptr, nullptr, CarrierType_Router);
    ASSERT_TRUE(handlers.WaitFor("acked"));
    ExpectInOrder(pair.serverRecorder.At(0)->Commands(), 3);
}

TEST(StreamCarrierLoopbackTest, AfterTheFinalCommandOnlyAcknowledgementsAndReconnectsPass)
{
    LoopbackPair pair;
    HandlerCounter handlers;
    const auto carrier = pair.client->GetCarrier();
    pair.clientSession->SendCmd(klhelper::CCommand(klhelper::CMD_TIMEOUT), handlers.Make("final"),
                                nullptr, CarrierType_Router);
    pair.clientSession->SendCmd(kltest::NumberedPayloadCommand(kDataType, 0, 8),
                                handlers.Make("refused"), handlers.Make("refusedAck"),
                                CarrierType_Router);
    pair.clientSession->SendCmd(klhelper::CCommand(klhelper::CMD_ACK), handlers.Make("ack"),
                                nullptr, CarrierType_Router);
    ASSERT_TRUE(handlers.WaitForAll());
    EXPECT_EQ(error::make_error_code(error::final_command_queued), handlers.Error("refused"));
    EXPECT_EQ(error::make_error_code(error::final_command_queued), handlers.Error("refusedAck"));
    EXPECT_FALSE(handlers.Error("ack"));
}

// The fail-at-step-N loop: the relay cuts the client's connection after N
// bytes; the client reconnects to its session and both sides get every
// command once, in order.
TEST(StreamCarrierReconnectTest, CuttingTheConnectionAtAnyOffsetLosesNoCommand)
{
    constexpr std::uint32_t kClientCommands = 6;
    constexpr std::uint32_t kServerCommands = 4;
    std::vector<std::size_t> offsets;
    for (std::size_t n = 0; n < 96; ++n)
    {
        offsets.push_back(n);
    }
    for (std::size_t n = 96; n < 900; n += 53)
    {
        offsets.push_back(n);
    }
    for (const std::size_t cut : offsets)
    {
        SCOPED_TRACE(cut);
        kltest::TransportEnvironment environment;
        SessionRecorder serverRecorder;
        SessionRecorder clientRecorder;
        auto server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                        serverRecorder.Factories());
        kltest::LoopbackRelay relay(server->GetPort(), 7);
        relay.CutAfter(cut);
        bool connected = false;
        auto client = kltest::ConnectSession(
            relay.GetPort(), SessionType::SessionType_MasterConnect, clientRecorder, &connected);
        ASSERT_TRUE(connected);
        auto serverRecord = serverRecorder.At(0);
        const std::uint64_t id = serverRecord->raw->CreateSessionID();
        const auto clientSession = client->GetRemoteSession();
        clientSession->SetSessionID(static_cast<std::uint32_t>(id),
                                    static_cast<std::uint16_t>(id >> 32));
        {
            HandlerCounter handlers;
            for (std::uint32_t i = 0; i < kClientCommands; ++i)
            {
                clientSession->SendCmd(kltest::NumberedPayloadCommand(kDataType, i, 40),
                                       handlers.Make("c" + std::to_string(i)),
                                       handlers.Make("ca" + std::to_string(i)), CarrierType_Router);
            }
            for (std::uint32_t i = 0; i < kServerCommands; ++i)
            {
                serverRecord->raw->SendCmd(kltest::NumberedPayloadCommand(kDataType, i, 40),
                                           handlers.Make("s" + std::to_string(i)),
                                           handlers.Make("sa" + std::to_string(i)),
                                           CarrierType_Router);
            }
            auto clientRecord = clientRecorder.At(0);
            ASSERT_TRUE(WaitForTransport(
                [&]
                {
                    return serverRecord->CommandCount() >= kClientCommands &&
                           clientRecord->CommandCount() >= kServerCommands;
                }));
            // Owed acknowledgements go out as CMD_ACK after 5 s.
            kltest::AdvanceTransportClock(5100ms);
            ASSERT_TRUE(handlers.WaitForAll());
            ExpectInOrder(serverRecord->Commands(), kClientCommands);
            ExpectInOrder(clientRecord->Commands(), kServerCommands);
        }
        clientSession->EndSession(1);
        ASSERT_TRUE(WaitForTransport([&] { return clientRecorder.At(0)->HasEnded(); }));
    }
}

TEST(StreamCarrierReconnectTest,
     AWrongRandomPartIsAnsweredWithRefusalAndEightWrongOnesLockTheSession)
{
    kltest::TransportEnvironment environment;
    SessionRecorder serverRecorder;
    SessionRecorder clientRecorder;
    auto server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                    serverRecorder.Factories());
    bool connected = false;
    auto first = kltest::ConnectSession(server->GetPort(), SessionType::SessionType_MasterConnect,
                                        clientRecorder, &connected);
    ASSERT_TRUE(connected);
    const std::uint64_t id = serverRecorder.At(0)->raw->CreateSessionID();
    const auto random = static_cast<std::uint16_t>(id >> 32);
    // Reconnect requests from further client sessions, answered on their own
    // connections: 2 for a wrong random part, then 2 even for the right one.
    const auto ask = [&](std::uint16_t part) -> std::uint16_t
    {
        SessionRecorder asker;
        bool ok = false;
        auto connection = kltest::ConnectSession(
            server->GetPort(), SessionType::SessionType_MasterConnect, asker, &ok);
        EXPECT_TRUE(ok);
        std::uint8_t payload[8] = {8, 0};
        payload[2] = static_cast<std::uint8_t>(part);
        payload[3] = static_cast<std::uint8_t>(part >> 8);
        for (int i = 0; i < 4; ++i)
        {
            payload[4 + i] = static_cast<std::uint8_t>(id >> (8 * i));
        }
        connection->GetRemoteSession()->SendCmd(
            klhelper::CCommand(klhelper::CMD_RECONNECT_TO_SESSION, payload, 8), nullptr, nullptr,
            CarrierType_Router);
        auto record = asker.At(0);
        EXPECT_TRUE(WaitForTransport(
            [&]
            {
                std::lock_guard<std::mutex> lock(record->mutex);
                return std::find(record->allTypes.begin(), record->allTypes.end(),
                                 klhelper::CMD_RECONNECT_TO_SESSION_ANSWER) !=
                           record->allTypes.end() ||
                       record->ended;
            }));
        std::lock_guard<std::mutex> lock(record->mutex);
        for (const auto& command : record->gateway)
        {
            if (command.GetCommandType() == klhelper::CMD_RECONNECT_TO_SESSION_ANSWER)
            {
                return static_cast<std::uint16_t>(command.GetData()[2] |
                                                  (command.GetData()[3] << 8));
            }
        }
        return 1;  // redirected: the asker's carrier now serves the old session
    };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(2, ask(static_cast<std::uint16_t>(random + 1 + i)));
    }
    EXPECT_EQ(2, ask(random));
}

// A partner written by hand on a loopback socket: it writes long frames
// with the numbers it chooses and parses what comes back.
class HandWrittenPeer
{
public:
    explicit HandWrittenPeer(std::uint16_t port) : m_socket(m_service)
    {
        m_socket.connect({boost::asio::ip::address_v4::loopback(), port});
    }
    void Send(const klhelper::CCommand& command, std::uint32_t number, std::uint32_t ack,
              std::uint32_t flags)
    {
        std::stringbuf out;
        klhelper::CCommand::WriteLongHeader(out, command.GetCommandType(), command.GetLength(),
                                            number, ack, flags);
        command.WritePayload(out);
        Write(out.str());
    }
    void Write(const std::string& bytes)
    {
        boost::asio::write(m_socket, boost::asio::buffer(bytes));
    }
    // Whether the other end ended its stream (what it sent before is
    // dropped); does not wait.
    bool SeesEnd()
    {
        m_socket.non_blocking(true);
        for (;;)
        {
            boost::system::error_code error;
            std::uint8_t buffer[4096];
            m_socket.read_some(boost::asio::buffer(buffer), error);
            if (error)
            {
                return error != boost::asio::error::would_block;
            }
        }
    }
    // Reads until a frame of the type came; false after 10 s without one.
    bool ReadUntil(std::uint16_t type)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;)
        {
            for (;;)
            {
                klhelper::CCommand command;
                CCommandHeader header;
                if (m_parser.Parse(command, header))
                {
                    break;
                }
                received.emplace_back(header, command);
                if (command.GetCommandType() == type)
                {
                    return true;
                }
            }
            boost::system::error_code error;
            while (m_socket.available(error) == 0 && !error)
            {
                if (std::chrono::steady_clock::now() > deadline)
                {
                    return false;
                }
                std::this_thread::sleep_for(2ms);
            }
            std::uint8_t buffer[4096];
            const std::size_t count = m_socket.read_some(boost::asio::buffer(buffer), error);
            if (error)
            {
                return false;
            }
            m_parser.Append(buffer, count);
        }
    }
    // The routed data read so far: command number and index.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Data() const
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> data;
        for (const auto& [header, command] : received)
        {
            if (command.GetCommandType() == kDataType)
            {
                data.emplace_back(header.CommandNumber, kltest::IndexOf(command));
            }
        }
        return data;
    }

    std::vector<std::pair<CCommandHeader, klhelper::CCommand>> received;

private:
    boost::asio::io_context m_service;
    boost::asio::ip::tcp::socket m_socket;
    CCommandStreamParser m_parser;
};

// An accept server and a hand-written partner on it; Start() sends the first
// numbered command, which makes the accepted session.
struct HandWrittenSession
{
    kltest::TransportEnvironment environment;
    SessionRecorder serverRecorder;
    std::shared_ptr<CAcceptServer> server = CAcceptServer::CreateAcceptServer(
        "127.0.0.1", 0, IConnection::PortIndexTcp, serverRecorder.Factories());
    HandWrittenPeer peer{server->GetPort()};

    bool Start()
    {
        peer.Send(kltest::NumberedPayloadCommand(kDataType, 0, 8), 1, 0, kFlagCommandNumber);
        return WaitForTransport(
            [&] { return serverRecorder.At(0) && serverRecorder.At(0)->CommandCount() == 1; });
    }
};

// The queue takes the payload of a command only the send holds and copies
// one that is held elsewhere (each rotated on its way into the write
// buffer): both reach the partner as sent, and the other holder's command is
// left as it was.
TEST(StreamCarrierLoopbackTest, APayloadTakenOrCopiedReachesThePartnerAndTheHolderKeepsItsOwn)
{
    HandWrittenSession pair;
    ASSERT_TRUE(pair.Start());
    HandWrittenPeer& peer = pair.peer;
    const auto session = pair.serverRecorder.At(0)->raw;
    const auto carrier = session->GetCarrier(CarrierType_Router);
    ASSERT_TRUE(carrier);
    HandlerCounter handlers;
    constexpr std::size_t kSize = 1000;  // not a multiple of the rotation's blocks

    // Taken: the session made its own shared command from this one.
    session->SendCmd(kltest::NumberedPayloadCommand(kDataType, 0, kSize), handlers.Make("0"),
                     nullptr, CarrierType_Router);
    // Copied: the caller goes on holding the command.
    const klhelper::CCommand kept = kltest::NumberedPayloadCommand(kDataType, 1, kSize);
    session->SendCmd(kept, handlers.Make("1"), nullptr, CarrierType_Router);
    // Copied: someone else holds the shared command the carrier is given.
    const auto shared =
        std::make_shared<klhelper::CCommand>(kltest::NumberedPayloadCommand(kDataType, 2, kSize));
    session->GetStrand().Post([carrier, shared, sent = handlers.Make("2")]
                              { carrier->SendCmdInternal(shared, sent, nullptr); });
    // Taken: a shared command nobody else holds.
    auto alone =
        std::make_shared<klhelper::CCommand>(kltest::NumberedPayloadCommand(kDataType, 3, kSize));
    session->GetStrand().Post([carrier, alone = std::move(alone), sent = handlers.Make("3")]
                              { carrier->SendCmdInternal(alone, sent, nullptr); });

    while (peer.Data().size() < 4)
    {
        ASSERT_TRUE(peer.ReadUntil(kDataType));
    }
    ASSERT_TRUE(handlers.WaitForAll());
    std::uint32_t index = 0;
    for (const auto& [header, command] : peer.received)
    {
        if (command.GetCommandType() != kDataType)
        {
            continue;
        }
        SCOPED_TRACE(index);
        const klhelper::CCommand expected = kltest::NumberedPayloadCommand(kDataType, index, kSize);
        ASSERT_EQ(expected.GetLength(), command.GetLength());
        EXPECT_EQ(0, std::memcmp(expected.GetData(), command.GetData(), kSize));
        ++index;
    }
    for (const klhelper::CCommand* holder :
         {&kept, static_cast<const klhelper::CCommand*>(shared.get())})
    {
        const klhelper::CCommand expected =
            kltest::NumberedPayloadCommand(kDataType, kltest::IndexOf(*holder), kSize);
        ASSERT_EQ(kSize, holder->GetLength());
        EXPECT_EQ(0, std::memcmp(expected.GetData(), holder->GetData(), kSize));
    }
}

// A stream written faster than it is read arrives in blocks of many reads:
// every command comes whole and in order, wherever the blocks cut the frames
// (sizes from empty to the largest payload, a long header with extra bytes).
TEST(StreamCarrierLoopbackTest, AStreamReadInBlocksOfManyReadsLosesAndMixesNothing)
{
    HandWrittenSession pair;
    HandWrittenPeer& peer = pair.peer;
    SessionRecorder& serverRecorder = pair.serverRecorder;
    constexpr std::uint32_t kCount = 300;
    const auto sizeOf = [](std::uint32_t i) -> std::size_t
    { return i % 7 == 0 ? 32768 : (i * 2654435761u) % 20000 + 4; };
    std::stringbuf out;
    for (std::uint32_t i = 0; i < kCount; ++i)
    {
        const klhelper::CCommand command = kltest::NumberedPayloadCommand(kDataType, i, sizeOf(i));
        if (i % 50 == 25)
        {
            // A header of 30 bytes: six the reader skips.
            std::stringbuf header;
            klhelper::CCommand::WriteLongHeader(header, kDataType, command.GetLength(), i + 1, 0,
                                                kFlagCommandNumber);
            std::string bytes = header.str();
            klhelper::WriteLE32(reinterpret_cast<std::uint8_t*>(&bytes[20]), 30);
            bytes.append(6, '\x7f');
            out.sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        else
        {
            klhelper::CCommand::WriteLongHeader(out, kDataType, command.GetLength(), i + 1, 0,
                                                kFlagCommandNumber);
        }
        command.WritePayload(out);
    }
    const std::string stream = out.str();
    // Once whole, and in pieces of odd sizes that end anywhere in a frame.
    std::size_t written = 0;
    for (const std::size_t piece : {stream.size() / 2, std::size_t{1}, std::size_t{8191},
                                    std::size_t{8193}, std::size_t{100003}})
    {
        const std::size_t count = std::min(piece, stream.size() - written);
        peer.Write(stream.substr(written, count));
        written += count;
    }
    peer.Write(stream.substr(written));
    ASSERT_TRUE(WaitForTransport(
        [&] { return serverRecorder.At(0) && serverRecorder.At(0)->CommandCount() == kCount; }));
    const auto commands = serverRecorder.At(0)->Commands();
    for (std::uint32_t i = 0; i < kCount; ++i)
    {
        SCOPED_TRACE(i);
        const klhelper::CCommand expected = kltest::NumberedPayloadCommand(kDataType, i, sizeOf(i));
        ASSERT_EQ(expected.GetLength(), commands[i].GetLength());
        EXPECT_EQ(0, std::memcmp(expected.GetData(), commands[i].GetData(), expected.GetLength()));
    }
}

// The accepted connection closes 120 s after its last read, not after its
// first: reads in between push the end out each time.
TEST(StreamCarrierLoopbackTest, TheInactivityTimeOutRunsFromTheLastRead)
{
    HandWrittenSession pair;
    HandWrittenPeer& peer = pair.peer;
    SessionRecorder& serverRecorder = pair.serverRecorder;
    const auto sendAndWait = [&](std::uint32_t number)
    {
        peer.Send(kltest::NumberedPayloadCommand(kDataType, number, 8), number, 0,
                  kFlagCommandNumber);
        return WaitForTransport(
            [&] { return serverRecorder.At(0) && serverRecorder.At(0)->CommandCount() == number; });
    };
    ASSERT_TRUE(sendAndWait(1));
    kltest::AdvanceTransportClock(100s);
    ASSERT_TRUE(sendAndWait(2));
    // 200 s after the first read, 100 s after the last: still open.
    kltest::AdvanceTransportClock(100s);
    EXPECT_FALSE(peer.SeesEnd());
    ASSERT_TRUE(sendAndWait(3));
    kltest::AdvanceTransportClock(119s);
    EXPECT_FALSE(peer.SeesEnd());
    kltest::AdvanceTransportClock(2s);
    EXPECT_TRUE(WaitForTransport([&] { return peer.SeesEnd(); }));
}

// A redirected connection takes over the acknowledgement its request
// carried: the commands up to it are released, the others are written again
// on the new connection, with their numbers, after the accepting answer.
TEST(StreamCarrierReconnectTest, TheTakenOverAcknowledgementReleasesUpToItAndSendsTheRestAgain)
{
    constexpr std::uint32_t kCount = 4;
    struct Case
    {
        const char* name;
        std::uint32_t ack;
        std::uint32_t released;  // the first commands, by number 1 to kCount
    };
    const Case cases[] = {
        {"nothing acknowledged", 0, 0},
        {"the last sent", kCount, kCount},
        {"one in the middle", 2, 2},
        // Serially before 0: nothing released.
        {"one that wraps below zero", 0xFFFFFFFFu, 0},
        {"one beyond the last sent", kCount + 1, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        HandlerCounter handlers;
        HandWrittenSession pair;
        ASSERT_TRUE(pair.Start());
        HandWrittenPeer& first = pair.peer;
        const auto& server = pair.server;
        const auto record = pair.serverRecorder.At(0);
        const std::uint64_t id = record->raw->CreateSessionID();
        for (std::uint32_t i = 0; i < kCount; ++i)
        {
            record->raw->SendCmd(kltest::NumberedPayloadCommand(kDataType, i, 40),
                                 handlers.Make("s" + std::to_string(i)),
                                 handlers.Make("sa" + std::to_string(i)), CarrierType_Router);
        }
        while (first.Data().size() < kCount)
        {
            ASSERT_TRUE(first.ReadUntil(kDataType));
        }
        const std::vector<std::pair<std::uint32_t, std::uint32_t>> numbered = {
            {1, 0}, {2, 1}, {3, 2}, {4, 3}};
        ASSERT_EQ(numbered, first.Data());

        // The same partner on a new connection: the request names the
        // session and carries the acknowledgement of the case.
        HandWrittenPeer second(server->GetPort());
        std::uint8_t request[8] = {8, 0};
        klhelper::WriteLE16(request + 2, static_cast<std::uint16_t>(id >> 32));
        klhelper::WriteLE32(request + 4, static_cast<std::uint32_t>(id));
        second.Send(klhelper::CCommand(klhelper::CMD_RECONNECT_TO_SESSION, request, 8), 0, test.ack,
                    kFlagAckNumber);
        ASSERT_TRUE(second.ReadUntil(klhelper::CMD_KEEPALIVEBEEP));
        ASSERT_FALSE(second.received.empty());
        EXPECT_EQ(klhelper::CMD_RECONNECT_TO_SESSION_ANSWER,
                  second.received.front().second.GetCommandType());
        std::vector<std::pair<std::uint32_t, std::uint32_t>> again(numbered.begin() + test.released,
                                                                   numbered.end());
        EXPECT_EQ(again, second.Data());
        for (std::uint32_t i = 0; i < test.released; ++i)
        {
            EXPECT_TRUE(handlers.WaitFor("sa" + std::to_string(i)));
            EXPECT_FALSE(handlers.Error("sa" + std::to_string(i)));
        }
        kltest::WaitForIOWorker();
        for (std::uint32_t i = test.released; i < kCount; ++i)
        {
            EXPECT_EQ(0, handlers.Count("sa" + std::to_string(i))) << i;
        }
        // The rest is acknowledged on the new connection.
        second.Send(klhelper::CCommand(klhelper::CMD_ACK), 0, kCount, kFlagAckNumber);
        EXPECT_TRUE(handlers.WaitForAll());
        for (std::uint32_t i = 0; i < kCount; ++i)
        {
            EXPECT_FALSE(handlers.Error("sa" + std::to_string(i))) << i;
        }
    }
}

// What a busy carrier keeps for a resend is the frame it wrote, not the
// command: written on and on (across the regions the cache's frames are
// carved from, and from the heap while it holds little), the unacknowledged
// commands come again on the new connection with their numbers and every
// payload byte as sent, rotated once on the wire.
TEST(StreamCarrierReconnectTest, ResentCommandsOfABusyCarrierKeepEveryPayloadByte)
{
    struct Case
    {
        const char* name;
        std::size_t size;
        std::uint32_t count;
        std::uint32_t ack;
    };
    const Case cases[] = {
        {"full commands, a few acknowledged", klhelper::CCommand::kMaxPayloadLength, 12, 3},
        {"many small commands, none acknowledged", 1000, 400, 0},
        // More than one region's worth.
        {"full commands past a region", klhelper::CCommand::kMaxPayloadLength, 300, 100},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        HandlerCounter handlers;
        HandWrittenSession pair;
        ASSERT_TRUE(pair.Start());
        const auto record = pair.serverRecorder.At(0);
        const std::uint64_t id = record->raw->CreateSessionID();
        for (std::uint32_t i = 0; i < test.count; ++i)
        {
            record->raw->SendCmd(kltest::NumberedPayloadCommand(kDataType, i, test.size),
                                 handlers.Make("s" + std::to_string(i)),
                                 handlers.Make("sa" + std::to_string(i)), CarrierType_Router);
        }
        while (pair.peer.Data().size() < test.count)
        {
            ASSERT_TRUE(pair.peer.ReadUntil(kDataType));
        }
        // Other numbered commands of the carrier may come between the data.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> unacknowledged;
        for (const auto& entry : pair.peer.Data())
        {
            if (entry.first > test.ack)
            {
                unacknowledged.push_back(entry);
            }
        }

        HandWrittenPeer second(pair.server->GetPort());
        std::uint8_t request[8] = {8, 0};
        klhelper::WriteLE16(request + 2, static_cast<std::uint16_t>(id >> 32));
        klhelper::WriteLE32(request + 4, static_cast<std::uint32_t>(id));
        second.Send(klhelper::CCommand(klhelper::CMD_RECONNECT_TO_SESSION, request, 8), 0, test.ack,
                    kFlagAckNumber);
        ASSERT_TRUE(second.ReadUntil(klhelper::CMD_KEEPALIVEBEEP));
        EXPECT_EQ(unacknowledged, second.Data());
        std::uint32_t lastNumber = 0;
        for (const auto& [header, command] : second.received)
        {
            lastNumber = std::max(lastNumber, header.CommandNumber);
            if (command.GetCommandType() != kDataType)
            {
                continue;
            }
            const std::uint32_t index = kltest::IndexOf(command);
            ASSERT_LT(index, test.count);
            const klhelper::CCommand sent =
                kltest::NumberedPayloadCommand(kDataType, index, test.size);
            ASSERT_EQ(sent.GetLength(), command.GetLength()) << index;
            EXPECT_EQ(0, std::memcmp(sent.GetData(), command.GetData(), sent.GetLength())) << index;
        }
        second.Send(klhelper::CCommand(klhelper::CMD_ACK), 0, lastNumber, kFlagAckNumber);
        EXPECT_TRUE(handlers.WaitForAll());
        for (std::uint32_t i = 0; i < test.count; ++i)
        {
            EXPECT_FALSE(handlers.Error("sa" + std::to_string(i))) << i;
        }
    }
}

// A client session connected through a relay that then goes away: every
// attempt to replace the lost link finds nothing listening there.
struct ClientWithoutItsRelay
{
    ClientWithoutItsRelay()
    {
        server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                   serverRecorder.Factories());
        auto relay = std::make_unique<kltest::LoopbackRelay>(server->GetPort(), 1024);
        bool connected = false;
        const auto client = kltest::ConnectSession(
            relay->GetPort(), SessionType::SessionType_MasterConnect, clientRecorder, &connected);
        EXPECT_TRUE(connected);
        carrier = std::static_pointer_cast<TcpCarrier>(client->GetCarrier());
        session = client->GetRemoteSession();
    }
    std::uint32_t Attempts() const { return carrier->GetReconnectLogic().GetAttemptCount(); }

    kltest::TransportEnvironment environment;
    SessionRecorder serverRecorder;
    SessionRecorder clientRecorder;
    std::shared_ptr<CAcceptServer> server;
    std::shared_ptr<TcpCarrier> carrier;
    std::shared_ptr<RemoteSession> session;
};

TEST(StreamCarrierReconnectTest, AttemptsWaitZeroOneFourFiveSecondsAndStopAfterTheTwentyThird)
{
    ClientWithoutItsRelay pair;
    ASSERT_NE(nullptr, pair.carrier);
    SessionRecorder& clientRecorder = pair.clientRecorder;
    const auto attempts = [&] { return pair.Attempts(); };
    ASSERT_TRUE(WaitForTransport([&] { return attempts() == 1; }));
    // The transport clock is the steady clock plus what tests add, so real
    // time spent between the steps counts too: each check leaves a margin
    // that a loaded machine cannot use up, and still tells the waits apart.
    struct Step
    {
        std::chrono::milliseconds before;
        std::chrono::milliseconds after;
    };
    const std::vector<Step> steps = {{700ms, 500ms}, {3300ms, 1000ms}};
    for (const Step& step : steps)
    {
        const auto before = attempts();
        kltest::AdvanceTransportClock(step.before);
        EXPECT_EQ(before, attempts());
        kltest::AdvanceTransportClock(step.after);
        ASSERT_TRUE(WaitForTransport([&] { return attempts() == before + 1; }));
    }
    while (attempts() < 23)
    {
        const auto before = attempts();
        kltest::AdvanceTransportClock(4300ms);
        EXPECT_EQ(before, attempts());
        kltest::AdvanceTransportClock(1000ms);
        ASSERT_TRUE(WaitForTransport([&] { return attempts() == before + 1; }));
    }
    ASSERT_TRUE(WaitForTransport([&] { return clientRecorder.At(0)->HasEnded(); }));
    EXPECT_EQ(23u, attempts());
}

// A session ended while its client replaces a lost link ends at once: no
// final command can reach the partner, and further attempts would only
// bring back a session being ended (before, it went on reconnecting for up
// to two minutes, and a program going offline waited for it).
TEST(StreamCarrierReconnectTest, AnEndWhileReconnectingEndsTheSessionWithoutFurtherAttempts)
{
    ClientWithoutItsRelay pair;
    ASSERT_NE(nullptr, pair.session);
    const auto attempts = [&] { return pair.Attempts(); };
    ASSERT_TRUE(WaitForTransport([&] { return attempts() == 1; }));

    pair.session->EndSession(0);
    ASSERT_TRUE(WaitForTransport([&] { return pair.clientRecorder.At(0)->HasEnded(); }, 3s));
    const auto atTheEnd = attempts();
    kltest::AdvanceTransportClock(30s);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(atTheEnd, attempts());
}

}  // namespace
}  // namespace klasiolib
