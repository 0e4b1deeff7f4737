// Carrier switching between two sessions over loopback, with stand-in
// carriers in the UdpToPartner slot.
#include <gtest/gtest.h>

#include "tests/support/LogFileCapture.h"
#include "tests/support/transport/HandlerCounter.h"
#include "tests/transport/SessionTestSupport.h"
#include "transport/carriers/CarrierContainer.h"
#include "transport/carriers/producers/CarrierProducerContainer.h"

namespace klasiolib
{
namespace carrierswitchtest
{
using namespace std::chrono_literals;
using kltest::WaitForTransport;

// The callback stores ok before it raises calls, so a test that has seen calls == 1 can read the
// matching ok. Tests wait on calls rather than ok, because ok is also false before an answer has
// come. The callback captures this, so the object must stay in place until its last call, and a
// new switch needs a new object as calls is not reset.
struct SwitchResult
{
    std::atomic<int> calls{0};
    std::atomic<bool> ok{false};
    CarrierContainer::SwitchCallback Callback()
    {
        return [this](bool result)
        {
            ok = result;
            ++calls;
        };
    }
};

// Polls, because a session may change its current carrier some time after the other side, or the
// switch callback, has reported. The result is false when the type was not seen within the wait.
bool CurrentIs(RemoteSession& session, std::uint32_t type)
{
    return WaitForTransport([&] { return session.GetCurrentCarrierType() == type; });
}

TEST(CarrierSwitchTest, ASwitchThePeerAcceptsMovesBothEnds)
{
    kltest::SwitchingPair pair;
    pair.AddStandIns(CarrierType_UdpToPartner);
    SwitchResult result;
    pair.clientSession->GetCarrierContainer().StartCarrierSwitch(CarrierType_UdpToPartner,
                                                                 result.Callback());
    ASSERT_TRUE(WaitForTransport([&] { return result.calls == 1; }));
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(CurrentIs(*pair.clientSession, CarrierType_UdpToPartner));
    EXPECT_TRUE(CurrentIs(*pair.serverSession, CarrierType_UdpToPartner));

    // Commands now travel on the stand-ins; the peer's next request for the
    // type that is current is answered at once.
    pair.clientSession->SendCmd(kltest::Numbered(1), nullptr, nullptr,
                                CarrierSelector_CurrentCarrier);
    // An assertion rather than an expectation, because the next line reads element 0 and must not
    // run on an empty list.
    ASSERT_TRUE(WaitForTransport([&] { return pair.serverRecord->Arrivals().size() == 1; }));
    EXPECT_EQ(CarrierType_UdpToPartner, pair.serverRecord->Arrivals()[0].carrierType);
    SwitchResult again;
    pair.clientSession->GetCarrierContainer().StartCarrierSwitch(CarrierType_UdpToPartner,
                                                                 again.Callback());
    ASSERT_TRUE(WaitForTransport([&] { return again.calls == 1; }));
    EXPECT_TRUE(again.ok);
}

// The first two cases have a peer that answers but cannot take part: the switch fails and the
// client stays on carrier 1, the Router. In the third the peer is silent, which does not count as
// a refusal: after a timeout the client moves to carrier 2 and reports success.
TEST(CarrierSwitchTest, RefusedOrUnansweredSwitches)
{
    struct Case
    {
        const char* name;
        bool peerHasCarrier;
        bool peerActivates;
        bool peerAnswers;
        bool ok;
        std::uint32_t clientAfter;
    };
    const Case cases[] = {{"the peer's carrier cannot be used", true, false, true, false, 1},
                          {"the peer has no such carrier", false, true, true, false, 1},
                          {"the peer never answers", true, true, false, true, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::SwitchingPair pair;
        pair.AddStandIns(CarrierType_UdpToPartner);
        pair.serverStandIn->SetActivateResult(c.peerActivates);
        pair.serverRecord->answerSwitch = c.peerAnswers;
        if (!c.peerHasCarrier)
        {
            kltest::RunOnStrand(*pair.serverSession,
                                [&] { pair.serverStandIn->EndCarrier(true, nullptr); });
            ASSERT_TRUE(WaitForTransport(
                [&] { return !pair.serverSession->GetCarrier(CarrierType_UdpToPartner); }));
        }
        SwitchResult result;
        pair.clientSession->GetCarrierContainer().StartCarrierSwitch(CarrierType_UdpToPartner,
                                                                     result.Callback());
        // Brackets the timeout: at 9 s the switch must still be open, and at 9 + 1.1 = 10.1 s it
        // must complete. The other cases leave the clock alone, so their result has to come from
        // the peer's answer.
        if (!c.peerAnswers)
        {
            kltest::AdvanceTransportClock(9s);
            EXPECT_EQ(0, result.calls.load());
            kltest::AdvanceTransportClock(1100ms);
        }
        ASSERT_TRUE(WaitForTransport([&] { return result.calls == 1; }));
        EXPECT_EQ(c.ok, result.ok);
        EXPECT_TRUE(CurrentIs(*pair.clientSession, c.clientAfter));
        // The peer stays where it was: an unanswered switch is announced
        // with state 2, which this peer drops as well.
        EXPECT_EQ(CarrierType_Router, pair.serverSession->GetCurrentCarrierType());
    }
}

// Covers two refusals that need no peer: a switch is already open, or the target is not the
// allowed type. Neither part moves the clock before it waits for the refusal, so a result that
// came from the timeout would not satisfy it.
TEST(CarrierSwitchTest, ASecondSwitchOrOneToAnotherThanTheAllowedTypeIsRefusedAtOnce)
{
    kltest::SwitchingPair pair;
    pair.AddStandIns(CarrierType_UdpToPartner);
    // The silent peer keeps the first switch open. With an answering peer it could finish before
    // the second one starts, and there would be nothing to collide with.
    pair.serverRecord->answerSwitch = false;
    SwitchResult first;
    SwitchResult second;
    CarrierContainer& container = pair.clientSession->GetCarrierContainer();
    container.StartCarrierSwitch(CarrierType_UdpToPartner, first.Callback());
    container.StartCarrierSwitch(CarrierType_Router, second.Callback());
    ASSERT_TRUE(WaitForTransport([&] { return second.calls == 1; }));
    EXPECT_FALSE(second.ok);
    // The refusal must reach the second caller alone; the open switch keeps its own callback and
    // is not ended by the attempt.
    EXPECT_EQ(0, first.calls.load());

    kltest::SwitchingPair other;
    other.AddStandIns(CarrierType_UdpToPartner);
    other.clientSession->SetAllowedCarrierType(CarrierType_Router);
    SwitchResult refused;
    other.clientSession->GetCarrierContainer().StartCarrierSwitch(CarrierType_UdpToPartner,
                                                                  refused.Callback());
    ASSERT_TRUE(WaitForTransport([&] { return refused.calls == 1; }));
    EXPECT_FALSE(refused.ok);
    // 11 s lies beyond the roughly 10 s after which an unanswered switch goes ahead. A refused
    // switch that had left a timer running would move the client off Router here.
    kltest::AdvanceTransportClock(11s);
    EXPECT_EQ(CarrierType_Router, other.clientSession->GetCurrentCarrierType());
}

// The carrier disappears between the request and the peer's "switched" message. The switch must
// then end with false and one callback, and the session must remain on Router.
TEST(CarrierSwitchTest, AFinishedMessageForAMissingCarrierEndsTheSwitchWithFalse)
{
    kltest::SwitchingPair pair;
    kltest::LogFileCapture log(klhelper::LogLevelError);
    pair.AddStandIns(CarrierType_UdpToPartner);
    // Silence from the peer keeps the switch open, so that the message built below is the one that
    // finishes it.
    pair.serverRecord->answerSwitch = false;
    SwitchResult result;
    pair.clientSession->GetCarrierContainer().StartCarrierSwitch(CarrierType_UdpToPartner,
                                                                 result.Callback());
    kltest::RunOnStrand(*pair.clientSession,
                        [&] { pair.clientStandIn->EndCarrier(true, nullptr); });
    // The slot has to be empty before the message is processed; otherwise the switch could find
    // its carrier and succeed.
    ASSERT_TRUE(WaitForTransport(
        [&] { return !pair.clientSession->GetCarrier(CarrierType_UdpToPartner); }));
    tCarrierSwitch finished;
    finished.carrier = CarrierType_UdpToPartner;
    finished.state = CarrierSwitchSwitched;
    pair.clientSession->ProcessCarrierSwitch(finished);
    ASSERT_TRUE(WaitForTransport([&] { return result.calls == 1; }));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(log.Contains("CarrierContainer.ProcessCarrierSwitchFinished: carrier is NULL!"));
    // The switch is over: its timer does nothing more.
    kltest::AdvanceTransportClock(11s);
    EXPECT_EQ(1, result.calls.load());
    EXPECT_EQ(CarrierType_Router, pair.clientSession->GetCurrentCarrierType());
}

TEST(CarrierSwitchTest, SendsDuringTheSwitchWaitAndThenArriveOnceInOrder)
{
    kltest::SwitchingPair pair;
    pair.AddStandIns(CarrierType_UdpToPartner);
    SwitchResult toUdp;
    pair.clientSession->GetCarrierContainer().StartCarrierSwitch(CarrierType_UdpToPartner,
                                                                 toUdp.Callback());
    ASSERT_TRUE(WaitForTransport([&] { return toUdp.calls == 1 && toUdp.ok; }));
    constexpr std::uint32_t kBefore = 5;
    constexpr std::uint32_t kDuring = 20;
    for (std::uint32_t i = 0; i < kBefore; ++i)
    {
        pair.clientSession->SendCmd(kltest::Numbered(i), nullptr, nullptr,
                                    CarrierSelector_CurrentCarrierForCommand);
    }
    ASSERT_TRUE(WaitForTransport([&] { return pair.serverRecord->Arrivals().size() == kBefore; }));

    // Back to Router; the client's stand-in holds its deactivation, so the
    // client stays between the carriers while the test sends.
    pair.clientStandIn->HoldDeactivation();
    kltest::HandlerCounter handlers;
    SwitchResult toRouter;
    pair.clientSession->SwitchToDefaultCarrier(toRouter.Callback());
    // Once the deactivation has been requested, the client has left the old carrier but cannot
    // take the new one, so every send in the loop below falls into the gap.
    ASSERT_TRUE(WaitForTransport([&] { return pair.clientStandIn->IsDeactivationRequested(); }));
    EXPECT_EQ(CarrierSelector_Transitioning, pair.clientSession->GetCurrentCarrierType());
    for (std::uint32_t i = kBefore; i < kBefore + kDuring; ++i)
    {
        std::vector<klhelper::CCommand> list{kltest::Numbered(i)};
        // Mixes both send methods in one queue: 8, 12, 16, 20 and 24 go as lists of one command,
        // the other fifteen singly. A separate queue for lists would show up as a wrong order at
        // the end.
        if (i % 4 == 0)
        {
            pair.clientSession->SendCmds(list, handlers.Make("list" + std::to_string(i)), nullptr,
                                         CarrierSelector_CurrentCarrierForCommand);
        }
        else
        {
            pair.clientSession->SendCmd(kltest::Numbered(i), handlers.Make(std::to_string(i)),
                                        nullptr, CarrierSelector_CurrentCarrierForCommand);
        }
    }
    // Nothing can be polled for when the claim is that nothing arrives, so a command that slipped
    // past the queue gets real time to reach the peer. The pending count then shows that all
    // twenty are held rather than lost.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(kBefore, pair.serverRecord->Arrivals().size());
    EXPECT_EQ(kDuring, kltest::RunOnStrand(*pair.clientSession, [&]
                                           { return pair.clientSession->GetPendingSendCount(); }));

    pair.clientStandIn->ReleaseDeactivation();
    ASSERT_TRUE(WaitForTransport(
        [&] { return pair.serverRecord->Arrivals().size() == kBefore + kDuring; }));
    // Arrival at the peer does not prove that the sender's handlers ran, so they are waited for on
    // their own.
    ASSERT_TRUE(handlers.WaitForAll());
    const auto arrivals = pair.serverRecord->Arrivals();
    // The position in the list must equal the index, which checks order, loss and duplicates
    // together. The carrier changes exactly at the boundary: index 4 came over UdpToPartner, index
    // 5 over Router.
    for (std::uint32_t i = 0; i < kBefore + kDuring; ++i)
    {
        EXPECT_EQ(i, arrivals[i].index);
        EXPECT_EQ(i < kBefore ? CarrierType_UdpToPartner : CarrierType_Router,
                  arrivals[i].carrierType);
    }
    EXPECT_TRUE(WaitForTransport([&] { return toRouter.calls == 1 && toRouter.ok; }));
    // The earlier wait ended as soon as 25 commands were there. This pause gives a command sent
    // twice the time to arrive and push the count above 25.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(kBefore + kDuring, pair.serverRecord->Arrivals().size());
}

// Here the current carrier itself ends, with no switch requested by the test. The client has to
// fall back to Router and take the peer along, and the session must still be able to send.
TEST(CarrierSwitchTest, LosingTheCurrentUdpCarrierSwitchesToRouterFirst)
{
    kltest::SwitchingPair pair;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    pair.AddStandIns(CarrierType_UdpToPartner);
    SwitchResult toUdp;
    pair.clientSession->GetCarrierContainer().StartCarrierSwitch(CarrierType_UdpToPartner,
                                                                 toUdp.Callback());
    ASSERT_TRUE(WaitForTransport([&] { return toUdp.calls == 1 && toUdp.ok; }));
    // The peer must be on UdpToPartner first; otherwise the later check that it is on Router could
    // pass without it having moved back.
    ASSERT_TRUE(CurrentIs(*pair.serverSession, CarrierType_UdpToPartner));

    kltest::RunOnStrand(*pair.clientSession,
                        [&] { pair.clientStandIn->EndCarrier(true, nullptr); });
    EXPECT_TRUE(CurrentIs(*pair.clientSession, CarrierType_Router));
    EXPECT_TRUE(WaitForTransport(
        [&] { return !pair.clientSession->GetCarrier(CarrierType_UdpToPartner); }));
    // The deactivation state for the type outlasts the carrier: it can still be read after the
    // slot has become empty.
    EXPECT_TRUE(pair.clientSession->GetDeactivationState(CarrierType_UdpToPartner) != nullptr);
    // The peer was told {1, state 2} and moved back as well.
    EXPECT_TRUE(CurrentIs(*pair.serverSession, CarrierType_Router));
    EXPECT_TRUE(log.Contains("CarrierContainer.SendCarrierSwitch: state=2, carrier=1"));
    // The session lives on on its Router carrier.
    pair.clientSession->SendCmd(kltest::Numbered(7), nullptr, nullptr,
                                CarrierSelector_CurrentCarrier);
    ASSERT_TRUE(WaitForTransport([&] { return pair.serverRecord->Arrivals().size() == 1; }));
    EXPECT_EQ(CarrierType_Router, pair.serverRecord->Arrivals()[0].carrierType);
}

// Two inputs that must leave the session as it was: a switch message with the unknown state 4,
// which is logged and dropped, and a second carrier for a slot that is already taken.
TEST(CarrierSwitchTest, InvalidStatesAndOccupiedSlotsChangeNothing)
{
    kltest::SwitchingPair pair;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    pair.AddStandIns(CarrierType_UdpToPartner);
    tCarrierSwitch invalid;
    invalid.carrier = CarrierType_UdpToPartner;
    invalid.state = 4;
    pair.clientSession->ProcessCarrierSwitch(invalid);
    EXPECT_TRUE(log.WaitForLine("CarrierContainer.ProcessCarrierSwitch: invalid state 4"));
    EXPECT_EQ(CarrierType_Router, pair.clientSession->GetCurrentCarrierType());

    // A different object of the same type, so the pointer comparison below tells whether the first
    // carrier kept its slot or was replaced.
    const auto second =
        kltest::StandInCarrier::Create(pair.clientSession, CarrierType_UdpToPartner);
    kltest::RunOnStrand(*pair.clientSession,
                        [&] { pair.clientSession->GetCarrierContainer().AddCarrier(second); });
    EXPECT_EQ(pair.clientStandIn, pair.clientSession->GetCarrier(CarrierType_UdpToPartner));
    // Equal active seconds answer for Router.
    EXPECT_EQ(0u, pair.clientSession->GetCarrierProtocol(CarrierSelector_CurrentCarrier).value());
}

// Counts what the session asks its producers for; produces nothing.
class CountingProducers : public CarrierProducerContainer
{
public:
    // The counter is shared because the session owns this container, while the test reads the
    // number from outside.
    CountingProducers(RemoteSession& session, std::shared_ptr<std::atomic<int>> requests)
        : CarrierProducerContainer(session), m_Requests(std::move(requests))
    {
    }

protected:
    std::shared_ptr<CarrierProducer> CreateCarrierProducer(std::uint32_t type,
                                                           bool onOwnInitiative) override
    {
        // Counts just the requests the session makes on its own initiative. Returning null for
        // every type means no carrier ever fills the slot, so the session has reason to ask again.
        if (type == CarrierType_UdpToPartner && onOwnInitiative)
        {
            ++*m_Requests;
        }
        return nullptr;
    }

private:
    const std::shared_ptr<std::atomic<int>> m_Requests;
};

// A carrier that ended after losing its heartbeat is requested again at growing intervals, up to
// four times, and not at all when ReestablishCarrier is off. Both settings run through the same
// clock steps, so the second run proves that the requests come from the setting.
TEST(CarrierSwitchTest, AUdpCarrierLostWithItsHeartbeatIsAskedForFourTimes)
{
    for (const bool reestablish : {true, false})
    {
        SCOPED_TRACE(reestablish);
        kltest::TransportEnvironment environment;
        environment.Settings().SetProperty(L"ReestablishCarrier", reestablish, true,
                                           klhelper::ChangedByLogic);
        auto requests = std::make_shared<std::atomic<int>>(0);
        auto record = std::make_shared<kltest::SwitchRecord>();
        RemoteSessionFactories factories = kltest::SwitchingFactories(record);
        factories.carrierProducers = [requests](RemoteSession& session) {
            return std::unique_ptr<CarrierProducerContainer>(
                new CountingProducers(session, requests));
        };
        // The connection is never connected: the test needs just a session with its producers and
        // timers, and puts the carrier in by hand.
        auto connection = IConnection::CreateConnection(
            IConnection::PortIndexTcp, static_cast<int>(SessionType::SessionType_RoutingSession),
            factories);
        auto session = connection->GetRemoteSession();
        auto udp = kltest::StandInCarrier::Create(session, CarrierType_UdpToPartner);
        // The mark has to be set before the carrier ends, since this test is about the loss that
        // follows a missing heartbeat.
        udp->MarkHeartbeatLost();
        // The activator that does nothing leaves the carrier in its slot without starting a switch
        // to it.
        kltest::RunOnStrand(*session,
                            [&] { session->AddRequestedCarrier(2, udp, NoOpCarrierActivator()); });
        kltest::RunOnStrand(*session, [&] { udp->EndCarrier(true, nullptr); });
        ASSERT_TRUE(
            WaitForTransport([&] { return !session->GetCarrier(CarrierType_UdpToPartner); }));
        udp.reset();

        // Each wait counts from the request before it and is 120 s longer than the last. The loop
        // checks 1 s before each is due and 0.1 s after: no request at 29 s, one at 30.1 s, the
        // second about 150 s later.
        const std::chrono::seconds waits[] = {30s, 150s, 270s, 390s};
        int expected = 0;
        for (const auto wait : waits)
        {
            kltest::AdvanceTransportClock(wait - 1s);
            EXPECT_EQ(expected, requests->load());
            kltest::AdvanceTransportClock(1100ms);
            expected += reestablish ? 1 : 0;
            EXPECT_TRUE(WaitForTransport([&] { return requests->load() == expected; }));
        }
        // 1000 s is far longer than the longest wait of 390 s, so a fifth request would have come
        // due by now.
        kltest::AdvanceTransportClock(1000s);
        EXPECT_EQ(reestablish ? 4 : 0, requests->load());
        EXPECT_EQ(reestablish ? 1 : 0, session->GetUdpToPartnerReRequestCount());
        session->EndAllCarriers(false);
    }
}

}  // namespace carrierswitchtest
}  // namespace klasiolib
