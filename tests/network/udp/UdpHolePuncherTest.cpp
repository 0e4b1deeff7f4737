// The hole puncher: its start decision and handshake records, the commands
// it refuses, its stop, and two partners that punch through to each other
// in a private network namespace with the master's ping servers on port
// 5938, answering or silent (then the master's answer over TCP stands in).

#include <gtest/gtest.h>

#include <future>
#include <optional>

#include <boost/asio/ip/address_v4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "core/wire/CommandTypes.h"
#include "network/master/UdpConnectivity.h"
#include "network/udp/HolePunchRecords.h"
#include "network/udp/UdpHolePuncher.h"
#include "settings/network/FeatureMasks.h"
#include "settings/store/Settings.h"
#include "tests/network/udp/UdpSetUpOutcome.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/NetworkNamespace.h"
#include "tests/support/Polling.h"
#include "tests/support/network/RecordingRemoteSender.h"
#include "tests/support/network/SessionEnvironmentDouble.h"
#include "tests/support/network/UdpDatagrams.h"
#include "tests/support/network/UdpPingServers.h"
#include "transport/base/TransportClock.h"
#include "transport/udp/connection/CUdpConnection.h"
#include "transport/udp/connection/UdpFirewallConsideration.h"

namespace
{

using klnetwork::FlowRecord;
using klnetwork::UdpHolePuncher;
namespace flow = klnetwork::flow;

const std::wstring kRegion4 = L"N9klnetwork16HolePunchSMFront";

// The machine settings a hole punch reads.
class HolePunchSettings : public klhelper::Settings
{
public:
    HolePunchSettings() : Settings(klhelper::kUserSettingsKind, {})
    {
        RegisterProperty(L"UDPMaxPunches", 20, 0x20000012, klhelper::ValueTypeInt);
        RegisterProperty(L"UDPPingVersion", 2, 0x20000012, klhelper::ValueTypeInt);
        RegisterProperty(L"UDPPingdestination1", std::wstring(), 0x20000012,
                         klhelper::ValueTypeString);
        RegisterProperty(L"UDPPingdestination2", std::wstring(), 0x20000012,
                         klhelper::ValueTypeString);
        RegisterProperty(L"ClientID", 123456789, 0x20000012, klhelper::ValueTypeInt);
        RegisterProperty(L"Is_Logged_In", false, 0x20000012, klhelper::ValueTypeBool);
        RegisterProperty(L"HideOnlineStateOfKL", false, 0x20000012, klhelper::ValueTypeBool);
        RegisterProperty(L"ChatToThisMachine", true, 0x20000012, klhelper::ValueTypeBool);
        RegisterProperty(L"IsManagedDevice", false, 0x20000012, klhelper::ValueTypeBool);
    }
};

// A master that knows nothing of the connection; no test reaches the real
// master.
UdpHolePuncher::ConnectivityRequest NoConnectivity()
{
    return [](std::int32_t, std::int32_t, std::function<void(const kludp::UdpConnectivity&)> answer)
    { answer(kludp::UdpConnectivity()); };
}

// One side of a hole punch: its puncher, what it sent over the session and
// what it reported.
struct Side
{
    Side(bool initiator, klnetwork::PartnerRouting routing,
         UdpHolePuncher::ConnectivityRequest request = NoConnectivity())
    {
        puncher->SetUpWith(
            klasiolib::CUdpConnection::LegacyFactory(), session, [routing] { return routing; },
            std::make_shared<klasiolib::UdpFirewallConsideration>(), initiator,
            outcome->ResultHandler(), outcome->FinishedHandler(), std::move(request));
    }
    ~Side()
    {
        Run([this] { puncher->Stop(); });
    }

    void Start()
    {
        puncher->Start();
        Run([] {});
    }
    // On the machine's strand, waited for.
    template <class Work>
    void Run(Work work)
    {
        std::promise<void> done;
        puncher->GetHolePunchingConnection()->GetStrand().Post(
            [&]
            {
                work();
                done.set_value();
            });
        done.get_future().wait();
    }
    std::wstring States()
    {
        std::wstring states;
        Run([&] { states = puncher->DescribeStates(); });
        return states;
    }
    std::vector<FlowRecord> Flows() const
    {
        std::vector<FlowRecord> flows;
        for (const auto& command : session->Sent())
        {
            EXPECT_EQ(klhelper::CMD_UDPFLOWCONTROL, command.GetCommandType());
            EXPECT_EQ(klnetwork::kFlowRecordSize, command.GetLength());
            flows.push_back(*klnetwork::FlowRecordOf(command));
        }
        return flows;
    }
    void Feed(const FlowRecord& record)
    {
        puncher->ProcessCommand(klnetwork::MakeFlowCommand(record));
    }

    std::shared_ptr<kltest::RecordingRemoteSender> session =
        std::make_shared<kltest::RecordingRemoteSender>();
    std::shared_ptr<kltest::UdpSetUpOutcome> outcome = std::make_shared<kltest::UdpSetUpOutcome>();
    std::shared_ptr<UdpHolePuncher> puncher = std::make_shared<UdpHolePuncher>();
};

klnetwork::PartnerRouting Partner(std::uint32_t version, bool meeting = false,
                                  std::uint32_t clientId = 987654321)
{
    klnetwork::PartnerRouting routing;
    routing.present = true;
    routing.partnerClientId = clientId;
    routing.partnerProtocolVersion = version;
    routing.meeting = meeting;
    return routing;
}

class UdpHolePuncherTest : public ::testing::Test
{
protected:
    UdpHolePuncherTest()
    {
        environment.settings = settings;
        // Timers waiting from now on notice a moved clock.
        klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(0));
    }

    kltest::LogFileCapture log{klhelper::LogLevelVerbose};
    kltest::SessionEnvironmentDouble environment;
    std::shared_ptr<HolePunchSettings> settings = std::make_shared<HolePunchSettings>();
};

TEST_F(UdpHolePuncherTest, TheStartDependsOnThePartnersVersionAndTheRole)
{
    struct Case
    {
        const char* name;
        std::uint32_t version;
        bool meeting;
        bool initiator;
        bool handshake;
        const wchar_t* region4;
    };
    const Case cases[] = {
        {"newer partner, initiator", 39, false, true, true, L"19WaitingForHandshakeE"},
        {"newer partner, waiting", 39, false, false, false, L"19WaitingForHandshakeE"},
        {"older partner, waiting", 38, false, false, false, L"17WaitForUdpRequestE"},
        {"older partner in a meeting, initiator", 38, true, true, true, L"19WaitingForHandshakeE"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Side side(c.initiator, Partner(c.version, c.meeting));
        side.Start();
        const std::wstring states = side.States();
        EXPECT_NE(std::wstring::npos, states.find(kRegion4 + c.region4)) << states;
        ASSERT_EQ(c.handshake ? 1u : 0u, side.session->Count());
        if (c.handshake)
        {
            const FlowRecord handshake = side.Flows()[0];
            FlowRecord expected{};
            expected[flow::kType] = klnetwork::UDPFLOW_HANDSHAKE;
            klnetwork::WriteU32(&expected[flow::kThreadOrFeatures],
                                klclientbase::GetSupportedFeatures(settings));
            klnetwork::WriteU16(&expected[flow::kAddress],
                                side.puncher->GetHolePunchingConnection()->GetLocalID());
            expected[flow::kByteA] = 2;
            EXPECT_EQ(expected, handshake);
        }
        EXPECT_TRUE(side.outcome->Results().empty());
    }
}

TEST_F(UdpHolePuncherTest, WithoutPingDestinationsTheMasterPingsFailTheAttemptOnce)
{
    Side side(true, Partner(38));
    side.Start();
    ASSERT_TRUE(kltest::WaitUntil([&] { return side.outcome->Finished() == 1; }));
    EXPECT_EQ((std::vector<std::pair<std::int32_t, bool>>{{2, false}}), side.outcome->Results());
    EXPECT_TRUE(log.Contains("UDP: sending master pings ..."));
    EXPECT_EQ(0u, side.session->Count());
}

TEST_F(UdpHolePuncherTest, TheHandshakeNegotiatesThePingVersionDownToTheOwnSetting)
{
    Side waiting(false, Partner(41));
    waiting.Start();
    FlowRecord handshake{};
    handshake[flow::kType] = klnetwork::UDPFLOW_HANDSHAKE;
    klnetwork::WriteU32(&handshake[flow::kThreadOrFeatures], 0x200);
    klnetwork::WriteU16(&handshake[flow::kAddress], 0xBEEF);
    handshake[flow::kByteA] = 5;
    waiting.Feed(handshake);
    ASSERT_TRUE(kltest::WaitUntil([&] { return waiting.session->Count() == 1; }));
    const FlowRecord reply = waiting.Flows()[0];
    EXPECT_EQ(klnetwork::UDPFLOW_HANDSHAKE_REPLY, reply[flow::kType]);
    EXPECT_EQ(2, reply[flow::kByteA]);
    EXPECT_NE(std::wstring::npos, waiting.States().find(kRegion4 + L"17WaitForUdpRequestE"));
    waiting.Run(
        [&]
        {
            const auto& connection = *waiting.puncher->GetHolePunchingConnection();
            EXPECT_EQ(2, connection.GetHandshakeByte());
            EXPECT_TRUE(connection.IsActive()) << "feature bit 9: the passive carrier";
            EXPECT_EQ(0xBEEF, connection.GetConnection()->GetPartnerID());
        });

    Side initiator(true, Partner(41));
    initiator.Start();
    FlowRecord answer = handshake;
    answer[flow::kType] = klnetwork::UDPFLOW_HANDSHAKE_REPLY;
    answer[flow::kByteA] = 3;
    initiator.Feed(answer);
    ASSERT_TRUE(log.WaitForLine("UDP: ProcessHandshake2"));
    initiator.Run(
        [&] { EXPECT_EQ(0, initiator.puncher->GetHolePunchingConnection()->GetHandshakeByte()); });
}

TEST_F(UdpHolePuncherTest, CommandsOfOtherKindsOrTooShortChangeNothing)
{
    Side side(false, Partner(41));
    side.Start();
    const std::uint8_t bytes[200] = {};
    side.puncher->ProcessCommand(klhelper::CCommand(50, bytes, 10));
    EXPECT_TRUE(log.WaitForLine("UHP.DispatchCmd: ignore ccmd type 50"));
    side.puncher->ProcessCommand(klhelper::CCommand(klhelper::CMD_UDPFLOWCONTROL, bytes, 155));
    FlowRecord unknown{};
    unknown[flow::kType] = 10;
    side.Feed(unknown);
    EXPECT_TRUE(log.WaitForLine("UHP.HandleFlow unhandled flow 10!"));
    // A flow record longer than 156 bytes counts with its first 156.
    std::vector<std::uint8_t> longer(200, 0);
    longer[0] = klnetwork::UDPFLOW_HANDSHAKE;
    side.puncher->ProcessCommand(klhelper::CCommand(klhelper::CMD_UDPFLOWCONTROL, longer.data(),
                                                    static_cast<std::uint32_t>(longer.size())));
    EXPECT_TRUE(log.WaitForLine("UDP: ProcessHandshake"));
    EXPECT_EQ(0u, log.CountContaining("no transition"));
    EXPECT_TRUE(side.outcome->Results().empty());
}

TEST_F(UdpHolePuncherTest, AnAddressThatDoesNotParseEndsItsActionAndTheMachineGoesOn)
{
    Side side(false, Partner(41));
    side.Start();
    FlowRecord received{};
    received[flow::kType] = klnetwork::UDPFLOW_PUNCHRECEIVED;
    klnetwork::WriteText(&received[flow::kAddress], flow::kAddressSize, "not-an-address", 16);
    side.Feed(received);
    FlowRecord init{};
    init[flow::kType] = klnetwork::UDPFLOW_PUNCHINIT;
    klnetwork::WriteText(&init[flow::kLocalAddresses], flow::kLocalAddressesSize,
                         "127.0.0.1,999.1.1.1", 80);
    side.Feed(init);
    FlowRecord unknown{};
    unknown[flow::kType] = 10;
    side.Feed(unknown);
    ASSERT_TRUE(log.WaitForLine("UHP.HandleFlow unhandled flow 10!"));
    side.Run([] {});
    // Neither the MTU test nor any punch of the record left, nor the reply
    // that follows the punches.
    EXPECT_EQ(0u, side.session->Count());
    EXPECT_NE(std::wstring::npos, side.States().find(L"N9klasiolib7kludpsm11ReadyToSendE|"));
    EXPECT_EQ(0u, log.CountContaining("no transition"));
    EXPECT_TRUE(side.outcome->Results().empty());
}

TEST_F(UdpHolePuncherTest, AnEventNoRegionTakesIsReportedOncePerRegion)
{
    Side side(false, Partner(41));
    side.Start();
    FlowRecord canSend{};
    canSend[flow::kType] = klnetwork::UDPFLOW_UDPSENDPOSSIBLE;
    side.Feed(canSend);
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return log.CountContaining("UDP: no transition from state ") >= 5; }));
    side.Run([] {});
    EXPECT_EQ(5u, log.CountContaining("UDP: no transition from state "));
    for (const char* state : {"N9klasiolib7kludpsm5AllOkE", "N9klasiolib7kludpsm12NotReceivingE",
                              "N9klasiolib7kludpsm11ReadyToSendE",
                              "N9klnetwork16HolePunchSMFront21HandlingPingsAndFlowsE",
                              "N9klnetwork16HolePunchSMFront19WaitingForHandshakeE"})
    {
        EXPECT_TRUE(log.Contains(std::string("no transition from state ") + state +
                                 " on event N9klnetwork14PartnerCanSendE"))
            << state;
    }
}

TEST_F(UdpHolePuncherTest, StopReportsFailureOnceAndNothingAfterTheEnd)
{
    Side side(false, Partner(41));
    side.Start();
    side.Run([&] { side.puncher->Stop(); });
    side.Run([&] { side.puncher->Stop(); });
    EXPECT_EQ((std::vector<std::pair<std::int32_t, bool>>{{2, false}}), side.outcome->Results());
    EXPECT_EQ(1, side.outcome->Finished());
    EXPECT_EQ(1u, log.CountContaining("UDP: create udp connection was not successful"));
    FlowRecord late{};
    late[flow::kType] = klnetwork::UDPFLOW_UDP_PREPARE_SWITCHTOUDP;
    side.Feed(late);
    side.Run([] {});
    EXPECT_EQ(0u, log.CountContaining("UDP prepare switch received"));
}

TEST_F(UdpHolePuncherTest, TheHandshakeAloneTimesOutAfterThirtySeconds)
{
    Side side(true, Partner(41));
    side.Start();
    klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(30));
    ASSERT_TRUE(kltest::WaitUntil([&] { return side.outcome->Finished() == 1; })) << log.Text();
    EXPECT_TRUE(log.Contains("UDP: establish udp connection: timeout"));
    EXPECT_EQ((std::vector<std::pair<std::int32_t, bool>>{{2, false}}), side.outcome->Results());
}

TEST_F(UdpHolePuncherTest, SpoofedDatagramsOfEveryRefusedKindChangeNothing)
{
    // Nobody listens at the ping destinations: the attempt waits for an answer.
    settings->SetProperty(L"UDPPingdestination1", std::wstring(L"127.0.0.4"), true,
                          klhelper::ChangedByUser);
    settings->SetProperty(L"UDPPingdestination2", std::wstring(L"127.0.0.5"), true,
                          klhelper::ChangedByUser);
    Side side(true, Partner(38));
    side.Start();
    ASSERT_TRUE(log.WaitForLine("WaitingForPingResponseE"));
    boost::system::error_code error;
    const auto port = side.puncher->GetHolePunchingConnection()->GetLocalEndpoint(error).port();
    const boost::asio::ip::udp::endpoint target(boost::asio::ip::address_v4::loopback(), port);
    kltest::TestUdpSocket stranger(
        boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4::loopback(), 0));

    klnetwork::PingRecord answer{};
    answer[klnetwork::ping::kKind] = klnetwork::PingKindConnectivity;
    klnetwork::WriteText(&answer[klnetwork::ping::kAddress], 16, "203.0.113.9", 16);
    FlowRecord prepare{};
    prepare[flow::kType] = klnetwork::UDPFLOW_UDP_PREPARE_SWITCHTOUDP;
    const std::uint8_t none[1] = {};
    const klhelper::CCommand spoofed[] = {
        klnetwork::MakePingCommand(answer, klnetwork::kPingRecordSize),
        klnetwork::MakeFlowCommand(prepare),
        klhelper::CCommand(klhelper::CMD_DISCONNECT_SWITCHEDTOUDP, none, 0),
    };
    for (const auto& command : spoofed)
    {
        stranger.SendTo(kltest::EncodeDatagram(command, kltest::DatagramLayout::Legacy), target);
    }
    EXPECT_TRUE(log.WaitForLine("connectivity answer from an unknown sender"));
    EXPECT_TRUE(log.WaitForLine("UHP.DispatchCmd: ccmd type 97 only over the session"));
    EXPECT_TRUE(log.WaitForLine("UHP.DispatchCmd: ccmd type 41 only over the session"));
    side.Run([] {});
    EXPECT_FALSE(log.Contains("203.0.113.9")) << "the stranger's address was not taken";
    EXPECT_FALSE(log.Contains("UDP prepare switch received"));
    EXPECT_TRUE(side.outcome->Results().empty());
}

// An initiator that the master's answer brought to Punching, to which the
// partner announced 127.0.0.3 (public) and 127.0.0.2 (local) with a
// punch-init: sockets on loopback stand in for the partner's and for
// strangers.
class HolePunchFromLoopbackTest : public UdpHolePuncherTest
{
protected:
    using Endpoint = boost::asio::ip::udp::endpoint;
    static constexpr std::uint8_t kOwnByteA = 0x21;
    static constexpr std::uint8_t kOwnByteB = 0x42;
    static constexpr std::uint8_t kPartnersByteB = 0x99;

    static Endpoint On(const char* address, std::uint16_t port = 0)
    {
        return Endpoint(boost::asio::ip::make_address(address), port);
    }

    // A punch as the partner sends it: the destination it aimed at.
    static std::vector<std::uint8_t> Punch(const std::string& address, std::uint16_t port)
    {
        klnetwork::PingRecord record{};
        record[klnetwork::ping::kKind] = klnetwork::PingKindPunch;
        klnetwork::WriteText(&record[klnetwork::ping::kAddress], 16, address, 16);
        klnetwork::WriteU16(&record[klnetwork::ping::kPorts], port);
        return kltest::EncodeDatagram(
            klnetwork::MakePingCommand(record, klnetwork::kPingRecordSize),
            kltest::DatagramLayout::Legacy);
    }

    // An MTU test of `size` bytes as the partner sends it.
    static std::vector<std::uint8_t> MtuTest(std::uint16_t size)
    {
        klnetwork::PingRecord record{};
        record[klnetwork::ping::kKind] = klnetwork::PingKindMtuTest;
        klnetwork::WriteU16(&record[klnetwork::ping::kMtuSize], size);
        return kltest::EncodeDatagram(klnetwork::MakePingCommand(record, size),
                                      kltest::DatagramLayout::Legacy);
    }

    void BringToPunching()
    {
        settings->SetProperty(L"UDPPingdestination1", std::wstring(L"127.0.0.4"), true,
                              klhelper::ChangedByUser);
        settings->SetProperty(L"UDPPingdestination2", std::wstring(L"127.0.0.5"), true,
                              klhelper::ChangedByUser);
        side.Start();
        ASSERT_TRUE(log.WaitForLine("WaitingForPingResponseE"));
        klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(2));
        ASSERT_TRUE(kltest::WaitUntil([&] { return side.session->Count() == 1; })) << log.Text();
        ASSERT_EQ(klnetwork::UDPFLOW_REQUESTUDP, side.Flows()[0][flow::kType]);
        boost::system::error_code error;
        port = side.puncher->GetHolePunchingConnection()->GetLocalEndpoint(error).port();

        FlowRecord init{};
        init[flow::kType] = klnetwork::UDPFLOW_PUNCHINIT;
        klnetwork::WriteU32(&init[flow::kThreadOrFeatures], 0x777);
        klnetwork::WriteText(&init[flow::kAddress], flow::kAddressSize, "127.0.0.3", 15);
        klnetwork::WriteU16(&init[flow::kPorts], partnerPublic.Local().port());
        klnetwork::WriteText(&init[flow::kLocalAddresses], flow::kLocalAddressesSize, "127.0.0.2",
                             79);
        klnetwork::WriteU16(&init[flow::kLocalPortOrSize], partnerLocal.Local().port());
        init[flow::kByteA] = 0x11;
        init[flow::kByteB] = kPartnersByteB;
        side.Feed(init);
        ASSERT_TRUE(kltest::WaitUntil([&] { return side.session->Count() == 2; }));
        ASSERT_EQ(klnetwork::UDPFLOW_PUNCHINIT_REPLY, side.Flows()[1][flow::kType]);
    }

    // The master places this machine at 127.0.0.1, with bytes of its own.
    static UdpHolePuncher::ConnectivityRequest Master()
    {
        return [](std::int32_t, std::int32_t,
                  std::function<void(const kludp::UdpConnectivity&)> answer)
        {
            kludp::UdpConnectivity record;
            record.undetermined = false;
            record.address = "127.0.0.1";
            record.ports[1] = 40000;
            record.initValue1 = kOwnByteA;
            record.initValue2 = kOwnByteB;
            answer(record);
        };
    }

    Side side{true, Partner(38), Master()};
    std::uint16_t port = 0;
    kltest::TestUdpSocket partnerPublic{On("127.0.0.3")};
    kltest::TestUdpSocket partnerLocal{On("127.0.0.2")};
};

TEST_F(HolePunchFromLoopbackTest, APunchIsTakenOnlyBetweenTheAnnouncedHosts)
{
    BringToPunching();
    // This side punched the partner's announced endpoints.
    Endpoint from;
    const auto ownPunch = partnerPublic.Receive(2000, &from);
    ASSERT_TRUE(ownPunch);
    EXPECT_EQ(port, from.port());
    const Endpoint target = On("127.0.0.1", port);

    kltest::TestUdpSocket stranger(On("127.0.0.9"));
    struct Refused
    {
        const char* name;
        kltest::TestUdpSocket& from;
        std::vector<std::uint8_t> datagram;
    };
    const Refused refused[] = {
        {"a host nobody announced", stranger, Punch("127.0.0.1", port)},
        {"a host nobody announced returns this side's punch", stranger, *ownPunch},
        {"an announced host returns this side's punch", partnerLocal, *ownPunch},
    };
    for (const Refused& c : refused)
    {
        SCOPED_TRACE(c.name);
        const std::size_t dropped = log.CountContaining("UDP: punch dropped a=");
        c.from.SendTo(c.datagram, target);
        ASSERT_TRUE(kltest::WaitUntil(
            [&] { return log.CountContaining("UDP: punch dropped a=") == dropped + 1; }));
        EXPECT_TRUE(log.Contains("UDP: punch dropped a=" + c.from.Local().address().to_string() +
                                 ":" + std::to_string(c.from.Local().port())));
        EXPECT_EQ(2u, side.session->Count()) << "no punch-received record";
        EXPECT_NE(std::wstring::npos, side.States().find(kRegion4 + L"8PunchingE"));
    }

    // The partner's public host from a port its NAT mapped anew.
    kltest::TestUdpSocket remapped(On("127.0.0.3"));
    remapped.SendTo(Punch("127.0.0.1", port), target);
    ASSERT_TRUE(kltest::WaitUntil([&] { return side.session->Count() == 3; }));
    const FlowRecord received = side.Flows()[2];
    EXPECT_EQ(klnetwork::UDPFLOW_PUNCHRECEIVED, received[flow::kType]);
    EXPECT_EQ("127.0.0.1", klnetwork::ReadText(&received[flow::kAddress], flow::kAddressSize));
    EXPECT_EQ(port, klnetwork::ReadU16(&received[flow::kPorts]));
    EXPECT_EQ(kOwnByteA, received[flow::kByteA]);
    // Offset 147 sends back the partner's byte, not this side's own.
    EXPECT_EQ(kOwnByteB, side.Flows()[0][flow::kByteB]);
    EXPECT_EQ(kPartnersByteB, received[flow::kByteB]);
    EXPECT_TRUE(
        log.Contains("UDP: punch received a=127.0.0.3:" + std::to_string(remapped.Local().port())));
    // The one punch back goes where the taken punch came from.
    EXPECT_TRUE(remapped.Receive(2000));
    EXPECT_NE(std::wstring::npos, side.States().find(kRegion4 + L"13PunchReceivedE"));
}

// An MTU test is answered only from where a taken punch came: a stranger, or
// the partner's announced host from another port, before or after the punch,
// would otherwise make the partner switch to a path that does not exist.
TEST_F(HolePunchFromLoopbackTest, AnMtuTestIsAnsweredOnlyFromTheEndpointOfATakenPunch)
{
    BringToPunching();
    const Endpoint target = On("127.0.0.1", port);
    kltest::TestUdpSocket stranger(On("127.0.0.9"));
    kltest::TestUdpSocket punching(On("127.0.0.3"));
    kltest::TestUdpSocket otherPort(On("127.0.0.3"));
    const auto expectDropped = [&](kltest::TestUdpSocket& from, std::size_t flows)
    {
        const std::size_t dropped = log.CountContaining("UDP: MTU test dropped a=");
        from.SendTo(MtuTest(448), target);
        ASSERT_TRUE(kltest::WaitUntil(
            [&] { return log.CountContaining("UDP: MTU test dropped a=") == dropped + 1; }));
        EXPECT_TRUE(log.Contains("UDP: MTU test dropped a=" + from.Local().address().to_string() +
                                 ":" + std::to_string(from.Local().port())));
        EXPECT_EQ(flows, side.session->Count()) << "no MTU-test answer";
    };
    {
        SCOPED_TRACE("before any punch");
        expectDropped(stranger, 2);
        expectDropped(punching, 2);
    }
    punching.SendTo(Punch("127.0.0.1", port), target);
    ASSERT_TRUE(kltest::WaitUntil([&] { return side.session->Count() == 3; }));
    ASSERT_EQ(klnetwork::UDPFLOW_PUNCHRECEIVED, side.Flows()[2][flow::kType]);
    {
        SCOPED_TRACE("after the punch");
        expectDropped(stranger, 3);
        expectDropped(otherPort, 3);
    }
    punching.SendTo(MtuTest(1008), target);
    ASSERT_TRUE(kltest::WaitUntil([&] { return side.session->Count() == 4; }));
    const FlowRecord answer = side.Flows()[3];
    EXPECT_EQ(klnetwork::UDPFLOW_MTUTESTRECEIVED, answer[flow::kType]);
    EXPECT_EQ(1008, klnetwork::ReadU16(&answer[flow::kLocalPortOrSize]));
}

// The partner took this side's punch and answered its MTU test, but every
// punch it sent back was lost: this side repeats the reply that makes the
// partner punch, and the partner's next punch completes both directions.
TEST_F(HolePunchFromLoopbackTest, AnMtuAnswerBeforeAnyPunchAsksThePartnerToPunchAgain)
{
    BringToPunching();
    const Endpoint target = On("127.0.0.1", port);
    FlowRecord received{};
    received[flow::kType] = klnetwork::UDPFLOW_PUNCHRECEIVED;
    klnetwork::WriteText(&received[flow::kAddress], flow::kAddressSize, "127.0.0.3", 15);
    klnetwork::WriteU16(&received[flow::kPorts], partnerPublic.Local().port());
    side.Feed(received);
    Endpoint from;
    std::optional<std::vector<std::uint8_t>> datagram;
    // This side's punches came first; the MTU tests follow them.
    while ((datagram = partnerPublic.Receive(2000, &from)) && datagram->size() < 448)
    {
    }
    ASSERT_TRUE(datagram) << "no MTU test reached the partner";

    FlowRecord answer{};
    answer[flow::kType] = klnetwork::UDPFLOW_MTUTESTRECEIVED;
    klnetwork::WriteU16(&answer[flow::kLocalPortOrSize], 448);
    side.Feed(answer);
    ASSERT_TRUE(kltest::WaitUntil([&] { return side.session->Count() == 3; })) << log.Text();
    EXPECT_TRUE(log.Contains("Got mtu test response before punch."));
    const FlowRecord repeated = side.Flows()[2];
    EXPECT_EQ(side.Flows()[1], repeated) << "the same reply as the first, addresses and all";
    EXPECT_EQ(klnetwork::UDPFLOW_PUNCHINIT_REPLY, repeated[flow::kType]);

    partnerPublic.SendTo(Punch("127.0.0.1", port), target);
    ASSERT_TRUE(kltest::WaitUntil([&] { return side.session->Count() == 4; }));
    EXPECT_EQ(klnetwork::UDPFLOW_PUNCHRECEIVED, side.Flows()[3][flow::kType]);
    // The held-back answer counts once the punch is in.
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return side.States().find(kRegion4 + L"12SendPossibleE") != std::wstring::npos; }))
        << klhelper::ToUtf8(side.States());
}

// Two partners in a network of their own: the ping servers on 127.0.0.4
// and 127.0.0.5, both sockets on loopback.
class HolePunchNamespaceTest : public UdpHolePuncherTest
{
protected:
    void Link(Side& a, Side& b)
    {
        const std::weak_ptr<UdpHolePuncher> toB = b.puncher;
        const std::weak_ptr<UdpHolePuncher> toA = a.puncher;
        a.session->SetForward(
            [toB](const klhelper::CCommand& command)
            {
                if (const auto puncher = toB.lock())
                {
                    puncher->ProcessCommand(command);
                }
            });
        b.session->SetForward(
            [toA](const klhelper::CCommand& command)
            {
                if (const auto puncher = toA.lock())
                {
                    puncher->ProcessCommand(command);
                }
            });
    }

    void SetPingDestinations()
    {
        settings->SetProperty(L"UDPPingdestination1", std::wstring(L"127.0.0.4"), true,
                              klhelper::ChangedByUser);
        settings->SetProperty(L"UDPPingdestination2", std::wstring(L"127.0.0.5"), true,
                              klhelper::ChangedByUser);
    }
};

// The body runs in a child inside a namespace of its own.
#define KL_ENTER_NAMESPACE(filter)                                                               \
    switch (kltest::RunInPrivateNetworkNamespace("KL_HOLE_PUNCH_IN_NAMESPACE", {"-rn"}, filter)) \
    {                                                                                            \
        case kltest::NamespaceStep::Unavailable:                                                 \
            GTEST_SKIP() << "private network namespaces (unshare -rn) are not permitted here";   \
        case kltest::NamespaceStep::ChildRan:                                                    \
            return;                                                                              \
        case kltest::NamespaceStep::RunHere:                                                     \
            ASSERT_TRUE(kltest::RunIp({"link", "set", "lo", "up"}));                             \
            break;                                                                               \
    }

TEST_F(HolePunchNamespaceTest, TwoPartnersPunchThroughAndBothReportTheConnection)
{
    KL_ENTER_NAMESPACE("HolePunchNamespaceTest.TwoPartnersPunchThroughAndBothReportTheConnection");
    kltest::UdpPingServers servers({"127.0.0.4", "127.0.0.5"});
    SetPingDestinations();
    Side initiator(true, Partner(41, false, 222));
    Side partner(false, Partner(41, false, 111));
    Link(initiator, partner);
    partner.Start();
    initiator.Start();
    ASSERT_TRUE(kltest::WaitUntil([&] { return !initiator.outcome->Results().empty(); }))
        << log.Text();
    ASSERT_TRUE(kltest::WaitUntil([&] { return !partner.outcome->Results().empty(); }));
    EXPECT_EQ(1, initiator.outcome->Results()[0].first);
    EXPECT_EQ(1, partner.outcome->Results()[0].first);
    EXPECT_EQ(4, servers.Pings()) << "two master pings from each side";
    // Each side's master pings: 80 bytes, kind 1 to the first server and 2
    // to the second, version 3, the client ID and the attempt's thread.
    for (std::size_t server = 0; server < 2; ++server)
    {
        const auto pings = servers.PingsTo(server);
        ASSERT_EQ(2u, pings.size());
        for (const auto& payload : pings)
        {
            std::vector<std::uint8_t> expected(80, 0);
            expected[0] = static_cast<std::uint8_t>(server + 1);
            klnetwork::WriteU16(&expected[2], 3);
            klnetwork::WriteU32(&expected[4], 123456789);
            std::copy(payload.begin() + 8, payload.begin() + 12, expected.begin() + 8);
            EXPECT_EQ(expected, payload);
        }
    }
    const std::uint32_t threads[] = {klnetwork::ReadU32(&servers.PingsTo(0)[0][8]),
                                     klnetwork::ReadU32(&servers.PingsTo(0)[1][8])};
    initiator.Run(
        [&]
        {
            const auto own = initiator.puncher->GetHolePunchingConnection()->GetConnectionNumber();
            EXPECT_TRUE(threads[0] == own || threads[1] == own);
        });
    EXPECT_TRUE(log.Contains("UDP: punch received a=127.0.0.1:"));
    // The attempt may end before the second MTU test is answered.
    EXPECT_TRUE(log.Contains("UDP: send UDPFLOW_MTUTESTRECEIVED (size = "));
    initiator.Run(
        [&]
        {
            const auto connection = initiator.puncher->GetUdpConnection();
            ASSERT_TRUE(connection);
            // At least the first MTU test's answer (448 + 80) came before
            // the end.
            EXPECT_GE(connection->GetMaxPacketSize(), 528);
        });
}

TEST_F(HolePunchNamespaceTest, SilentPingServersLeaveItToTheMastersAnswerAfterTwoSeconds)
{
    KL_ENTER_NAMESPACE(
        "HolePunchNamespaceTest.SilentPingServersLeaveItToTheMastersAnswerAfterTwoSeconds");
    auto servers = std::make_shared<kltest::UdpPingServers>(
        std::vector<std::string>{"127.0.0.4", "127.0.0.5"});
    servers->SetSilent(true);
    SetPingDestinations();
    auto requests = std::make_shared<std::atomic<int>>(0);
    // The master answers from what its ping servers saw of the thread.
    UdpHolePuncher::ConnectivityRequest master =
        [servers, requests](std::int32_t, std::int32_t thread,
                            std::function<void(const kludp::UdpConnectivity&)> answer)
    {
        ++*requests;
        kludp::UdpConnectivity record;
        const auto seen = servers->SeenFor(static_cast<std::uint32_t>(thread));
        if (!seen.empty())
        {
            record.undetermined = false;
            record.address = seen[0].address().to_string();
            record.ports[1] = seen[0].port();
        }
        answer(record);
    };
    Side initiator(true, Partner(41, false, 222), master);
    Side partner(false, Partner(41, false, 111), master);
    Link(initiator, partner);
    partner.Start();
    initiator.Start();
    ASSERT_TRUE(kltest::WaitUntil([&] { return servers->Pings() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0, requests->load());
    klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(2));
    ASSERT_TRUE(log.WaitForLine("UDP: timeout waiting for ping response"));
    ASSERT_TRUE(kltest::WaitUntil([&] { return servers->Pings() == 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(2));
    ASSERT_TRUE(kltest::WaitUntil([&] { return !initiator.outcome->Results().empty(); }))
        << log.Text();
    ASSERT_TRUE(kltest::WaitUntil([&] { return !partner.outcome->Results().empty(); }));
    EXPECT_EQ(1, initiator.outcome->Results()[0].first);
    EXPECT_EQ(1, partner.outcome->Results()[0].first);
    EXPECT_EQ(2, requests->load());
    EXPECT_TRUE(log.Contains("UDP: connectivity: a=127.0.0.1 p="));
}

}  // namespace
