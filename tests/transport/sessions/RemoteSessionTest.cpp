// A remote session's identity, its carriers by slot and selector, and what
// happens to sends without a carrier or during a switch.
#include <gtest/gtest.h>

#include "tests/support/LogFileCapture.h"
#include "tests/support/transport/HandlerCounter.h"
#include "tests/transport/SessionTestSupport.h"
#include "transport/base/AsioLibError.h"
#include "transport/sessions/RemoteSessionManager.h"

namespace klasiolib
{
namespace remotesessiontest
{
using namespace std::chrono_literals;
using kltest::HandlerCounter;
using kltest::WaitForTransport;

std::shared_ptr<IConnection> Unconnected(SessionType type)
{
    return IConnection::CreateConnection(IConnection::PortIndexTcp, static_cast<int>(type),
                                         RemoteSessionFactories());
}

TEST(RemoteSessionTest, TheReadSizeFollowsTypeAndDirection)
{
    kltest::TransportEnvironment environment;
    struct Case
    {
        SessionType type;
        std::uint32_t outgoing;
        std::uint32_t incoming;
    };
    const Case cases[] = {{SessionType::SessionType_MainKeepAliveConnection, 65536, 1024},
                          {SessionType::SessionType_KeepAliveConnection, 65536, 1024},
                          {SessionType::SessionType_RoutingSession, 65536, 65536},
                          {SessionType::SessionType_MasterConnect, 8192, 8192},
                          {SessionType::SessionType_Ping, 8192, 8192},
                          {SessionType::SessionType_KeepAliveRequest, 8192, 8192}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(SessionTypeToString(c.type));
        const auto outgoing = Unconnected(c.type);
        EXPECT_EQ(c.outgoing, outgoing->GetRemoteSession()->GetReadBufferSize());
        EXPECT_EQ(c.outgoing, outgoing->GetReadSize());
        const auto incoming =
            IConnection::CreateConnection(IConnection::PortIndexTcp, IncomingSessionFactories());
        const auto session = incoming->GetRemoteSession();
        EXPECT_EQ(8192u, session->GetReadBufferSize());
        EXPECT_EQ(8192u, incoming->GetReadSize());
        session->setSessionType(c.type);
        EXPECT_EQ(c.incoming, session->GetReadBufferSize());
        EXPECT_EQ(c.incoming, incoming->GetReadSize());
    }
}

TEST(RemoteSessionTest, IdentitiesAreSetOnceAndContradictionsRefused)
{
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log(klhelper::LogLevelError);
    const auto session = Unconnected(SessionType::SessionType_RoutingSession)->GetRemoteSession();
    session->setSessionType(SessionType::SessionType_Ping);
    EXPECT_EQ(SessionType::SessionType_RoutingSession, session->GetSessionType());
    EXPECT_TRUE(
        log.Contains("Try to set session type from SessionType_RoutingSession to "
                     "SessionType_Ping"));

    session->setClientID(0);
    EXPECT_EQ(0u, session->GetClientID());
    session->setClientID(123);
    session->setClientID(123);
    session->setClientID(456);
    EXPECT_EQ(123u, session->GetClientID());
    EXPECT_EQ(2u, log.CountContaining("setClientID(): trying to set ClientID"));

    const std::uint64_t id = session->CreateSessionID();
    const auto low = static_cast<std::uint32_t>(id);
    EXPECT_GE(low, 10000001u);
    EXPECT_LE(low, 99999999u);
    EXPECT_LE(id >> 32, 65534u);
    EXPECT_EQ(id, session->CreateSessionID());
    EXPECT_EQ(session, RemoteSessionManager::FindRemoteSession(low));
    // An outgoing session is no incoming one of its client.
    EXPECT_EQ(nullptr, RemoteSessionManager::FindIncomingSessionOfClient(
                           123, SessionType::SessionType_RoutingSession, nullptr));
}

struct SelectorPair : kltest::SwitchingPair
{
    SelectorPair()
    {
        AddStandIns(CarrierType_UdpToPartner);
        udpToRouterClient = kltest::StandInCarrier::Create(clientSession, CarrierType_UdpToRouter);
        udpToRouterServer = kltest::StandInCarrier::Create(serverSession, CarrierType_UdpToRouter);
        kltest::StandInCarrier::Link(udpToRouterClient, udpToRouterServer);
        kltest::RunOnStrand(*clientSession, [&]
                            { clientSession->AddRequestedCarrier(3, udpToRouterClient, nullptr); });
        kltest::RunOnStrand(*serverSession, [&]
                            { serverSession->AddRequestedCarrier(3, udpToRouterServer, nullptr); });
    }

    std::vector<kltest::SwitchRecord::Arrival> WaitForArrivals(std::size_t count)
    {
        WaitForTransport([&] { return serverRecord->Arrivals().size() >= count; });
        std::this_thread::sleep_for(50ms);
        return serverRecord->Arrivals();
    }

    std::shared_ptr<kltest::StandInCarrier> udpToRouterClient;
    std::shared_ptr<kltest::StandInCarrier> udpToRouterServer;
};

TEST(RemoteSessionTest, SelectorsNameTheCarriersOfTheirMeaning)
{
    SelectorPair pair;
    struct Case
    {
        std::uint32_t selector;
        bool udpToRouterFlag;
        CarrierType arrivesOn;
    };
    const Case cases[] = {{CarrierType_Router, false, CarrierType_Router},
                          {CarrierType_UdpToPartner, false, CarrierType_UdpToPartner},
                          {CarrierSelector_CurrentCarrier, false, CarrierType_Router},
                          {CarrierSelector_OtherCarrier, false, CarrierType_UdpToPartner},
                          {CarrierSelector_CurrentCarrierForCommand, false, CarrierType_Router},
                          {CarrierSelector_CurrentCarrierForCommand, true, CarrierType_UdpToRouter},
                          {CarrierSelector_UdpToRouterOrCurrent, false, CarrierType_UdpToRouter}};
    std::uint32_t index = 0;
    for (const Case& c : cases)
    {
        pair.clientSession->SendCmd(kltest::Numbered(index++, c.udpToRouterFlag), nullptr, nullptr,
                                    c.selector);
    }
    const auto arrivals = pair.WaitForArrivals(std::size(cases));
    ASSERT_EQ(std::size(cases), arrivals.size());
    std::map<std::uint32_t, CarrierType> byIndex;
    for (const auto& arrival : arrivals)
    {
        byIndex[arrival.index] = arrival.carrierType;
    }
    for (std::uint32_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].arrivesOn, byIndex[i]);
    }
}

TEST(RemoteSessionTest, AListSplitsByFlagFourAndItsHandlersFollowTheLastCommand)
{
    const auto failing = error::make_error_code(error::connection_stopping);
    struct Case
    {
        const char* name;
        std::vector<bool> flags;
        boost::system::error_code handler;
        boost::system::error_code ackHandler;
    };
    const Case cases[] = {// A and C go to UdpToRouter with the completion, B to the current
                          // carrier with the acknowledgement.
                          {"last flagged", {true, false, true}, failing, {}},
                          {"last unflagged", {true, false, false}, {}, {}},
                          {"all flagged",
                           {true, true},
                           failing,
                           error::make_error_code(error::ack_handler_not_supported)},
                          {"none flagged", {false, false}, {}, {}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SelectorPair pair;
        // The UdpToRouter stand-in fails its sends: the handler that travels
        // with that group shows it.
        pair.udpToRouterClient->FailSends(failing);
        std::vector<klhelper::CCommand> commands;
        for (std::size_t i = 0; i < c.flags.size(); ++i)
        {
            commands.push_back(kltest::Numbered(static_cast<std::uint32_t>(i), c.flags[i]));
        }
        HandlerCounter handlers;
        pair.clientSession->SendCmds(commands, handlers.Make("sent"), handlers.Make("acked"),
                                     CarrierSelector_CurrentCarrierForCommand);
        // Acknowledgements of the Router carrier go out 5 s later.
        ASSERT_TRUE(handlers.WaitFor("sent"));
        kltest::AdvanceTransportClock(5100ms);
        ASSERT_TRUE(handlers.WaitForAll());
        EXPECT_EQ(c.handler, handlers.Error("sent"));
        EXPECT_EQ(c.ackHandler, handlers.Error("acked"));
        std::size_t unflagged = 0;
        for (const bool flag : c.flags)
        {
            unflagged += flag ? 0 : 1;
        }
        const auto arrivals = pair.WaitForArrivals(unflagged);
        EXPECT_EQ(unflagged, arrivals.size());
        for (const auto& arrival : arrivals)
        {
            EXPECT_FALSE(c.flags[arrival.index]);
            EXPECT_EQ(CarrierType_Router, arrival.carrierType);
        }
    }
}

TEST(RemoteSessionTest, SendsWithoutACarrierOrWithoutCommandsStillComplete)
{
    kltest::SwitchingPair pair;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    HandlerCounter handlers;
    pair.clientSession->SendCmd(kltest::Numbered(1), handlers.Make("one"), handlers.Make("oneAck"),
                                CarrierType_UdpToRouter);
    pair.clientSession->SendCmds({kltest::Numbered(2)}, handlers.Make("list"),
                                 handlers.Make("listAck"), CarrierSelector_OtherCarrier);
    pair.clientSession->SendCmds({}, handlers.Make("empty"), handlers.Make("emptyAck"),
                                 CarrierSelector_CurrentCarrierForCommand);
    ASSERT_TRUE(handlers.WaitForAll());
    const auto missing = error::make_error_code(error::carrier_missing);
    EXPECT_EQ(missing, handlers.Error("one"));
    EXPECT_EQ(missing, handlers.Error("oneAck"));
    EXPECT_EQ(missing, handlers.Error("list"));
    EXPECT_EQ("Carrier missing", handlers.Error("listAck").message());
    EXPECT_FALSE(handlers.Error("empty"));
    EXPECT_FALSE(handlers.Error("emptyAck"));
    EXPECT_TRUE(log.Contains("HandleMissingCarrier(): Carrier 3 is null!"));
    EXPECT_TRUE(
        log.Contains("RemoteSession::SendCmdsInternal: called with empty cmd vector! "
                     "handler was set, ackHandler was set"));

    // 1004 while Router is current and no UdpToRouter carrier is there: the
    // Router carrier, and one request for a UdpToRouter carrier.
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        pair.clientSession->SendCmd(kltest::Numbered(10 + i), nullptr, nullptr,
                                    CarrierSelector_UdpToRouterOrCurrent);
    }
    ASSERT_TRUE(WaitForTransport([&] { return pair.serverRecord->Arrivals().size() == 3; }));
    EXPECT_EQ(1u, log.CountContaining("trigger UdpToRouter carrier"));
    EXPECT_TRUE(log.WaitForLine("AddRequestedCarrier(): request carrier UdpToRouter failed!"));
    EXPECT_EQ(1, pair.clientSession->GetUdpToRouterState());
}

TEST(RemoteSessionTest, ASendThatMeetsANeverEndingSwitchCompletesWhenTheSessionGoes)
{
    auto pair = std::make_unique<kltest::SwitchingPair>();
    pair->AddStandIns(CarrierType_UdpToPartner);
    std::atomic<int> switched{0};
    pair->clientSession->GetCarrierContainer().StartCarrierSwitch(
        CarrierType_UdpToPartner, [&](bool ok) { switched = ok ? 1 : 2; });
    ASSERT_TRUE(WaitForTransport([&] { return switched == 1; }));
    pair->clientStandIn->HoldDeactivation();
    pair->clientSession->ForceDefaultCarrier();
    ASSERT_TRUE(WaitForTransport([&] { return pair->clientStandIn->IsDeactivationRequested(); }));

    HandlerCounter handlers;
    pair->clientSession->SendCmd(kltest::Numbered(1), handlers.Make("sent"), handlers.Make("acked"),
                                 CarrierSelector_CurrentCarrierForCommand);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(0, handlers.Count("sent"));
    EXPECT_TRUE(pair->serverRecord->Arrivals().empty());

    pair->clientSession->EndAllCarriers(false);
    pair.reset();
    ASSERT_TRUE(handlers.WaitForAll());
    EXPECT_EQ(error::make_error_code(error::remote_session_ending), handlers.Error("sent"));
    EXPECT_EQ(error::make_error_code(error::remote_session_ending), handlers.Error("acked"));
}

}  // namespace remotesessiontest
}  // namespace klasiolib
