// Carriers made on request: one producer per type until it finished, and
// the activator that runs on what it made.
#include <gtest/gtest.h>

#include "tests/support/LogFileCapture.h"
#include "tests/transport/SessionTestSupport.h"
#include "transport/carriers/producers/CarrierProducer.h"
#include "transport/carriers/producers/CarrierProducerContainer.h"

namespace klasiolib
{
namespace producertest
{
using kltest::WaitForTransport;

// Makes a stand-in linked to the peer's, or nothing, when the test says so.
class StandInProducer : public CarrierProducer
{
public:
    StandInProducer(std::shared_ptr<RemoteSession> session, ProductionCallback production,
                    FinishedCallback finished, std::shared_ptr<kltest::StandInCarrier> peer)
        : CarrierProducer(std::move(session), std::move(production), std::move(finished)),
          m_Peer(std::move(peer))
    {
    }

    void ProcessCommand(const klhelper::CCommand&) override {}
    void Start() override {}
    // Lets the test see when the container lets go of a producer, whether after it finished or
    // when the carriers are ended.
    void Stop() override { ++stops; }

    // Reports the outcome through the base class. A null carrier stands for a failed production;
    // the activator is passed in both cases, but only a real carrier gives it something to switch
    // to. Producing does not finish the producer: its type stays taken until Finish is called.
    void Produce(bool withCarrier)
    {
        std::shared_ptr<Carrier> carrier;
        if (withCarrier)
        {
            auto standIn = kltest::StandInCarrier::Create(GetSession(), CarrierType_UdpToPartner);
            // The link is made before the carrier is handed over, because the activator may start
            // the switch as soon as the container has it.
            kltest::StandInCarrier::Link(standIn, m_Peer);
            carrier = standIn;
        }
        Produced(CarrierType_UdpToPartner, carrier, RequestSwitchCarrierActivator(nullptr));
    }
    void Finish() { ProductionFinished(CarrierType_UdpToPartner); }

    std::atomic<int> stops{0};

private:
    std::shared_ptr<kltest::StandInCarrier> m_Peer;
};

// Shared between the test and the container inside the session. The mutex guards the list, which
// the session's side fills while the test polls it. The peer must be set before the first request,
// as each producer copies it when it is made.
struct ProducerState
{
    std::mutex mutex;
    std::vector<std::shared_ptr<StandInProducer>> made;
    std::shared_ptr<kltest::StandInCarrier> peer;

    std::shared_ptr<StandInProducer> Last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return made.empty() ? nullptr : made.back();
    }
};

class StandInProducers : public CarrierProducerContainer
{
public:
    StandInProducers(RemoteSession& session, std::shared_ptr<ProducerState> state)
        : CarrierProducerContainer(session), m_State(std::move(state))
    {
    }

protected:
    std::shared_ptr<CarrierProducer> CreateCarrierProducer(std::uint32_t type, bool) override
    {
        // Other types take the base class's path, which the test uses at its end to see a type
        // that no producer serves.
        if (type != CarrierType_UdpToPartner)
        {
            return CarrierProducerContainer::CreateCarrierProducer(type, false);
        }
        // The producer holds its session strongly, and the state keeps the producer, so the list
        // has to be emptied for the session to be released.
        auto producer = std::make_shared<StandInProducer>(GetSession().shared_from_this(),
                                                          MakeProductionCallback(),
                                                          MakeFinishedCallback(), m_State->peer);
        std::lock_guard<std::mutex> lock(m_State->mutex);
        m_State->made.push_back(producer);
        return producer;
    }

private:
    const std::shared_ptr<ProducerState> m_State;
};

// Follows one type through its life: request, duplicate, failed production, still a duplicate,
// finish, new request, carrier, switch. What frees the type is the finish and not the outcome of
// the production, so the order of the steps matters.
TEST(CarrierProducerTest, OneProducerPerTypeAndItsCarrierStartsASwitch)
{
    kltest::SwitchingPair pair;
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    // A client session of its own with the producers, connected like the
    // pair's.
    auto state = std::make_shared<ProducerState>();
    auto record = std::make_shared<kltest::SwitchRecord>();
    RemoteSessionFactories factories = kltest::SwitchingFactories(record);
    factories.carrierProducers = [state](RemoteSession& session)
    { return std::unique_ptr<CarrierProducerContainer>(new StandInProducers(session, state)); };
    auto connection = IConnection::CreateConnection(
        IConnection::PortIndexTcp, static_cast<int>(SessionType::SessionType_RoutingSession),
        factories);
    std::atomic<int> connected{0};
    connection->Connect(
        "127.0.0.1", pair.server->GetPort(), std::nullopt,
        [&](ConnectResult result) { connected = static_cast<int>(result); }, 5);
    ASSERT_TRUE(WaitForTransport([&] { return connected == 1; }));
    connection->GetCarrier()->StartReading();
    const auto client = connection->GetRemoteSession();
    std::shared_ptr<RemoteSession> server;
    // The server accepts on its own time, so its session may not exist yet when the client's
    // connect has reported success.
    ASSERT_TRUE(WaitForTransport(
        [&]
        {
            server = kltest::SwitchingPair::AcceptedPeerOf(*connection);
            return server != nullptr;
        }));
    state->peer = kltest::StandInCarrier::Create(server, CarrierType_UdpToPartner);
    // The server needs a carrier in the same slot before the client asks for the switch. With no
    // activator given, it does not ask for one itself.
    kltest::RunOnStrand(*server, [&] { server->AddRequestedCarrier(2, state->peer, nullptr); });

    // A failed production first: nothing is added, the request stays.
    client->RequestNewCarrier(CarrierType_UdpToPartner, true);
    ASSERT_TRUE(WaitForTransport([&] { return state->Last() != nullptr; }));
    client->RequestNewCarrier(CarrierType_UdpToPartner, true);
    EXPECT_TRUE(
        log.WaitForLine("CarrierContainer::RequestNewCarrier: duplicate request for "
                        "carrier 2"));
    state->Last()->Produce(false);
    EXPECT_TRUE(log.WaitForLine("AddRequestedCarrier(): request carrier UdpToPartner failed!"));
    // The failed production did not free the type, so this request is refused like the one before
    // it; the count of two tells the new log line from the old.
    client->RequestNewCarrier(CarrierType_UdpToPartner, true);
    EXPECT_TRUE(WaitForTransport(
        [&] { return log.CountContaining("duplicate request for carrier 2") == 2; }));

    // Finished: the type can be requested again; this time with a carrier,
    // whose activator asks the peer to switch to it.
    const auto first = state->Last();
    first->Finish();
    // The new request must wait for this stop, or it could still meet the old producer and be
    // dropped as a duplicate.
    ASSERT_TRUE(WaitForTransport([&] { return first->stops == 1; }));
    client->RequestNewCarrier(CarrierType_UdpToPartner, true);
    ASSERT_TRUE(WaitForTransport([&] { return state->Last() != first; }));
    state->Last()->Produce(true);
    EXPECT_TRUE(WaitForTransport(
        [&] { return client->GetCurrentCarrierType() == CarrierType_UdpToPartner; }));
    EXPECT_TRUE(WaitForTransport(
        [&] { return server->GetCurrentCarrierType() == CarrierType_UdpToPartner; }));

    // A type that no producer serves: no carrier, at once.
    client->RequestNewCarrier(CarrierType_UdpToRouter, true);
    EXPECT_TRUE(log.WaitForLine("CreateCarrierProducer: carrier 3 cannot be requested"));
    EXPECT_TRUE(log.WaitForLine("AddRequestedCarrier(): request carrier UdpToRouter failed!"));
    client->EndAllCarriers(false);
    // The second producer was never finished, so its single stop must come from ending the
    // carriers.
    EXPECT_TRUE(WaitForTransport([&] { return state->Last()->stops == 1; }));
    // The producers the test kept hold their session.
    std::lock_guard<std::mutex> lock(state->mutex);
    state->made.clear();
    state->peer.reset();
}

}  // namespace producertest
}  // namespace klasiolib
