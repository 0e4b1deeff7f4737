// The UDP-to-router connector against a router endpoint of the test on
// loopback: the byte forms of the client's three messages, the resends and
// the time-outs on a moved clock, the refused commands and datagrams, and
// exactly one outcome per attempt.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <boost/asio/ip/address_v4.hpp>

#include "core/io/IOStrand.h"
#include "core/wire/CommandTypes.h"
#include "network/udp/CmdUdpToRouter.h"
#include "network/udp/UdpToRouterConnector.h"
#include "tests/network/udp/UdpSetUpOutcome.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/network/RecordingRemoteSender.h"
#include "tests/support/network/UdpDatagrams.h"
#include "transport/base/TransportClock.h"
#include "transport/udp/connection/CUdpConnection.h"
#include "transport/udp/connection/EmergingUdpConnection.h"

namespace
{

using klnetwork::CmdUdpToRouter;
using kltest::DatagramLayout;
using Endpoint = boost::asio::ip::udp::endpoint;

const std::array<std::uint8_t, 16> kEcho = {0x5A, 0x01, 0xC3, 0x77, 0x10, 0x99, 0xE4, 0x2B,
                                            0x08, 0xF0, 0x3D, 0x61, 0xAA, 0x47, 0x0C, 0xD2};

class UdpToRouterConnectorTest : public ::testing::Test
{
protected:
    // Timers waiting from now on notice a moved clock.
    UdpToRouterConnectorTest()
    {
        klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(0));
    }
    ~UdpToRouterConnectorTest() override { StopOnStrand(connector); }

    // The producer stops its set-up on the I/O worker; so does the test.
    static void StopOnStrand(const std::shared_ptr<klnetwork::UdpToRouterConnector>& setUp)
    {
        if (!setUp->GetEmergingConnection())
        {
            return;
        }
        std::promise<void> done;
        setUp->GetEmergingConnection()->GetStrand().Post(
            [&]
            {
                setUp->Stop();
                done.set_value();
            });
        done.get_future().wait();
    }

    void StartAs(bool initiator)
    {
        connector->SetUpWith(klasiolib::CUdpConnection::PlcFactory(), session, initiator,
                             outcome->ResultHandler(), outcome->FinishedHandler());
        connector->Start();
        // The start runs on the strand: its timer counts from then, so the
        // clock may move only afterwards.
        std::promise<void> started;
        connector->GetEmergingConnection()->GetStrand().Post([&] { started.set_value(); });
        started.get_future().wait();
    }

    // What the session carried, as records.
    std::vector<CmdUdpToRouter> SessionRecords() const
    {
        std::vector<CmdUdpToRouter> records;
        for (const auto& command : session->Sent())
        {
            EXPECT_EQ(klhelper::CMD_REQUEST_UDP_TO_ROUTER, command.GetCommandType());
            EXPECT_EQ(CmdUdpToRouter::kSize, command.GetLength());
            records.push_back(CmdUdpToRouter::Parse(command.GetData(), command.GetLength()));
        }
        return records;
    }

    CmdUdpToRouter Response(std::uint16_t packetSize = 1008) const
    {
        CmdUdpToRouter response;
        response.requestState = CmdUdpToRouter::RouterResponse;
        response.port = router.Local().port();
        response.ipAddress = boost::asio::ip::address_v4::loopback().to_uint();
        response.connectionId = 0x4321;
        response.packetSize = packetSize;
        response.echoData = kEcho;
        return response;
    }

    // The connector's socket, as the router reaches it.
    Endpoint ClientEndpoint()
    {
        boost::system::error_code error;
        const auto local = connector->GetEmergingConnection()->GetLocalEndpoint(error);
        return Endpoint(boost::asio::ip::address_v4::loopback(), local.port());
    }

    void SendFrom(kltest::TestUdpSocket& socket, CmdUdpToRouter::RequestState state)
    {
        CmdUdpToRouter record;
        record.requestState = state;
        socket.SendTo(kltest::EncodeDatagram(record.ToCommand(), DatagramLayout::Numbered),
                      ClientEndpoint());
    }

    // The next client response on the router's socket, checked for its echo
    // and its padding; its payload length.
    std::size_t NextClientResponse()
    {
        const auto bytes = router.Receive(5000);
        if (!bytes)
        {
            ADD_FAILURE() << "no client response";
            return 0;
        }
        const auto command = kltest::DecodeDatagram(*bytes, DatagramLayout::Numbered);
        if (!command)
        {
            ADD_FAILURE() << "the datagram holds no command";
            return 0;
        }
        EXPECT_EQ(klhelper::CMD_REQUEST_UDP_TO_ROUTER, command->GetCommandType());
        const CmdUdpToRouter record =
            CmdUdpToRouter::Parse(command->GetData(), command->GetLength());
        EXPECT_EQ(CmdUdpToRouter::ClientResponse, record.requestState);
        EXPECT_EQ(kEcho, record.echoData);
        EXPECT_EQ(command->GetLength(), record.packetSize);
        EXPECT_EQ(0, record.port);
        EXPECT_EQ(0u, record.ipAddress);
        EXPECT_TRUE(std::all_of(command->GetData() + CmdUdpToRouter::kSize,
                                command->GetData() + command->GetLength(),
                                [](std::uint8_t b) { return b == 0; }));
        return command->GetLength();
    }

    bool WaitForResults(std::size_t count)
    {
        return kltest::WaitUntil([&] { return outcome->Results().size() >= count; });
    }

    kltest::LogFileCapture log{klhelper::LogLevelVerbose};
    kltest::TestUdpSocket router{Endpoint(boost::asio::ip::address_v4::loopback(), 0)};
    std::shared_ptr<kltest::RecordingRemoteSender> session =
        std::make_shared<kltest::RecordingRemoteSender>();
    std::shared_ptr<kltest::UdpSetUpOutcome> outcome = std::make_shared<kltest::UdpSetUpOutcome>();
    std::shared_ptr<klnetwork::UdpToRouterConnector> connector =
        std::make_shared<klnetwork::UdpToRouterConnector>();
};

TEST_F(UdpToRouterConnectorTest, AnInitiatorAgreesThePathByteExactAndFinishesOnTheNextDatagram)
{
    StartAs(true);
    ASSERT_TRUE(kltest::WaitUntil([&] { return session->Count() == 1; }));
    const CmdUdpToRouter request = SessionRecords()[0];
    EXPECT_EQ(CmdUdpToRouter::ClientRequest, request.requestState);
    EXPECT_EQ(32, request.size);
    EXPECT_EQ(connector->GetEmergingConnection()->GetLocalID(), request.connectionId);
    EXPECT_EQ(0, request.port);
    EXPECT_EQ(0, request.packetSize);
    EXPECT_EQ((std::array<std::uint8_t, 16>{}), request.echoData);

    connector->ProcessCommand(Response().ToCommand());
    EXPECT_EQ(1008u, NextClientResponse());
    SendFrom(router, CmdUdpToRouter::RouterAck);

    ASSERT_TRUE(WaitForResults(1));
    EXPECT_EQ((std::vector<std::pair<std::int32_t, bool>>{{1, false}}), outcome->Results());
    ASSERT_TRUE(kltest::WaitUntil([&] { return session->Count() == 2; }));
    const CmdUdpToRouter ack = SessionRecords()[1];
    EXPECT_EQ(CmdUdpToRouter::ClientAck, ack.requestState);
    EXPECT_EQ(0, ack.connectionId);
    EXPECT_EQ(0, outcome->Finished()) << "finished waits for the connection's first datagram";
    EXPECT_EQ(0x4321, connector->GetEmergingConnection()->GetConnection()->GetPartnerID());

    SendFrom(router, CmdUdpToRouter::RouterAck);
    ASSERT_TRUE(kltest::WaitUntil([&] { return outcome->Finished() == 1; }));
    EXPECT_TRUE(log.WaitForLine("UDP: delegate received datagram"));
    StopOnStrand(connector);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1u, outcome->Results().size());
    EXPECT_EQ(1, outcome->Finished());
}

TEST_F(UdpToRouterConnectorTest, WithoutAnAckTheResponseIsResentEveryTwoSecondsAndFailsAtTwelve)
{
    StartAs(true);
    ASSERT_TRUE(kltest::WaitUntil([&] { return session->Count() == 1; }));
    connector->ProcessCommand(Response().ToCommand());
    std::vector<std::size_t> sizes{NextClientResponse()};
    for (int wait = 1; wait <= 5; ++wait)
    {
        klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(2));
        sizes.push_back(NextClientResponse());
    }
    EXPECT_EQ((std::vector<std::size_t>{1008, 1008, 1008, 448, 448, 448}), sizes);
    EXPECT_TRUE(outcome->Results().empty());
    klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(2));
    ASSERT_TRUE(WaitForResults(1));
    EXPECT_TRUE(log.Contains("UDP: timeout waiting for ACK (final)"));
    EXPECT_EQ((std::vector<std::pair<std::int32_t, bool>>{{2, false}}), outcome->Results());
    // The end is told after the result, from the same step: wait for it.
    EXPECT_TRUE(kltest::WaitUntil([&] { return outcome->Finished() == 1; }));
    EXPECT_FALSE(router.Receive(100)) << "no seventh response";
    EXPECT_EQ(1, outcome->Finished());

    // A late acknowledgement changes nothing.
    SendFrom(router, CmdUdpToRouter::RouterAck);
    StopOnStrand(connector);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1u, outcome->Results().size());
    EXPECT_EQ(1u, session->Count());
}

TEST_F(UdpToRouterConnectorTest, TheEstablishmentTimerEndsAnAttemptAfterThirtySecondsOnce)
{
    StartAs(false);
    klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(29));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(outcome->Results().empty());
    klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(1));
    ASSERT_TRUE(WaitForResults(1));
    EXPECT_TRUE(log.Contains("UDP: establish udp connection: timeout"));
    EXPECT_TRUE(log.Contains("UDP: create udp connection was not successful"));
    StopOnStrand(connector);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ((std::vector<std::pair<std::int32_t, bool>>{{2, false}}), outcome->Results());
    EXPECT_EQ(1, outcome->Finished());
    EXPECT_EQ(0u, session->Count());
}

TEST_F(UdpToRouterConnectorTest, StopWhileWaitingForTheAckReportsFailureOnceAndCancelsTheTimer)
{
    StartAs(true);
    ASSERT_TRUE(kltest::WaitUntil([&] { return session->Count() == 1; }));
    connector->ProcessCommand(Response().ToCommand());
    NextClientResponse();
    StopOnStrand(connector);
    ASSERT_TRUE(WaitForResults(1));
    StopOnStrand(connector);
    klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(2));
    EXPECT_FALSE(router.Receive(200)) << "the ack timer was cancelled";
    EXPECT_EQ((std::vector<std::pair<std::int32_t, bool>>{{2, false}}), outcome->Results());
    EXPECT_EQ(1, outcome->Finished());
}

TEST_F(UdpToRouterConnectorTest, ANonInitiatorWaitsForTheInvitationAndNamesEveryRegionWithoutARow)
{
    StartAs(false);
    connector->ProcessCommand(Response().ToCommand());
    // One line for each of the four regions.
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return log.CountContaining("UDP: no transition from state ") >= 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(4u, log.CountContaining("UDP: no transition from state "));
    EXPECT_TRUE(
        log.Contains("no transition from state N9klasiolib12InitialStateE on event "
                     "N9klnetwork22ReceivedRouterResponseE"));
    EXPECT_TRUE(log.Contains("no transition from state N9klasiolib7kludpsm5AllOkE"));
    // At a verbose level every line ends with the four regions' states.
    EXPECT_TRUE(
        log.Contains("(N9klasiolib7kludpsm5AllOkE|N9klasiolib7kludpsm12NotReceivingE|"
                     "N9klasiolib7kludpsm11ReadyToSendE|N9klasiolib12InitialStateE)"));
    EXPECT_EQ(0u, session->Count());

    CmdUdpToRouter invitation;
    invitation.requestState = CmdUdpToRouter::InitByRouter;
    connector->ProcessCommand(invitation.ToCommand());
    ASSERT_TRUE(kltest::WaitUntil([&] { return session->Count() == 1; }));
    EXPECT_EQ(CmdUdpToRouter::ClientRequest, SessionRecords()[0].requestState);
    connector->ProcessCommand(Response().ToCommand());
    EXPECT_EQ(1008u, NextClientResponse());
}

TEST_F(UdpToRouterConnectorTest, MalformedAndUnexpectedCommandsAreLoggedAndDropped)
{
    StartAs(false);
    struct Case
    {
        const char* name;
        klhelper::CCommand command;
        std::string line;
    };
    auto payload = [](std::size_t length, std::uint16_t sizeField, std::uint32_t state)
    {
        CmdUdpToRouter record;
        record.size = sizeField;
        record.requestState = state;
        const auto bytes = record.Serialize();
        std::vector<std::uint8_t> data(length, 0);
        std::copy_n(bytes.begin(), std::min(length, bytes.size()), data.begin());
        return klhelper::CCommand(klhelper::CMD_REQUEST_UDP_TO_ROUTER, data.data(),
                                  static_cast<std::uint32_t>(data.size()));
    };
    const std::uint8_t ping[80] = {};
    const Case cases[] = {
        {"another type", klhelper::CCommand(klhelper::CMD_UDPPING, ping, 80),
         "UTR.DispatchCmd: ignore ccmd type 71"},
        {"one byte", payload(1, 32, 5), "cmd has size of 1 and is too short"},
        {"shorter than its size", payload(20, 32, 5), "cmd has size of 20 and is too short"},
        {"shorter than a record", payload(31, 8, 5), "cmd has size of 31 and is too short"},
        {"longer than a record", payload(40, 32, 6), "received unexpected requestState 6"},
        {"its own request", payload(32, 32, 1), "received unexpected requestState 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        connector->ProcessCommand(c.command);
        EXPECT_TRUE(log.WaitForLine(c.line));
    }
    EXPECT_EQ(0u, log.CountContaining("no transition"));
    EXPECT_EQ(0u, session->Count());
}

TEST_F(UdpToRouterConnectorTest, OnlyTheAdoptedRouterEndpointSpeaksForTheRouterByDatagram)
{
    StartAs(true);
    ASSERT_TRUE(kltest::WaitUntil([&] { return session->Count() == 1; }));
    connector->ProcessCommand(Response().ToCommand());
    NextClientResponse();
    kltest::TestUdpSocket stranger(Endpoint(boost::asio::ip::address_v4::loopback(), 0));
    SendFrom(stranger, CmdUdpToRouter::RouterAck);
    SendFrom(stranger, CmdUdpToRouter::RouterResponse);
    EXPECT_TRUE(log.WaitForLine("UTR.DispatchCmd: datagram from an unknown sender"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(outcome->Results().empty());
    SendFrom(router, CmdUdpToRouter::RouterAck);
    ASSERT_TRUE(WaitForResults(1));
    EXPECT_EQ(1, outcome->Results()[0].first);
}

TEST_F(UdpToRouterConnectorTest, TheRoutersPacketSizeRaisesTheDatagramSizeWithinItsBounds)
{
    struct Case
    {
        std::uint16_t offered;
        std::uint16_t expected;
    };
    for (const Case c : {Case{100, 448}, Case{700, 700}, Case{1500, 1008}})
    {
        SCOPED_TRACE(c.offered);
        auto fresh = std::make_shared<klnetwork::UdpToRouterConnector>();
        auto recorder = std::make_shared<kltest::UdpSetUpOutcome>();
        fresh->SetUpWith(klasiolib::CUdpConnection::PlcFactory(), session, true,
                         recorder->ResultHandler(), recorder->FinishedHandler());
        fresh->Start();
        fresh->ProcessCommand(Response(c.offered).ToCommand());
        NextClientResponse();
        EXPECT_EQ(c.expected, fresh->GetEmergingConnection()->GetConnection()->GetMaxPacketSize());
        StopOnStrand(fresh);
        ASSERT_TRUE(kltest::WaitUntil([&] { return recorder->Finished() == 1; }));
    }
}

}  // namespace
