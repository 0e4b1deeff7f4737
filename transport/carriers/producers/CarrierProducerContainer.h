#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "transport/carriers/producers/CarrierProducer.h"

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

class RemoteSession;

// The carrier producers of one session, at most one running per carrier
// type. A request for a type whose producer is still registered is logged and
// dropped (its requester gets no answer) until that producer finished; a
// type that no producer serves gets "no carrier" and the no-op activator at
// once. The base serves no type: the network side derives the container that
// makes the UDP producers.
//
// Threads: the session's strand; producers' answers are posted onto it.
// The container lives as long as its session.
class CarrierProducerContainer
{
public:
    using Requester =
        std::function<void(std::uint32_t type, std::shared_ptr<Carrier>, CarrierActivator)>;

    struct Entry
    {
        std::shared_ptr<CarrierProducer> producer;
        Requester requester;
    };

    explicit CarrierProducerContainer(RemoteSession& session);
    virtual ~CarrierProducerContainer();
    CarrierProducerContainer(const CarrierProducerContainer&) = delete;
    CarrierProducerContainer& operator=(const CarrierProducerContainer&) = delete;

    void RequestNewCarrier(std::uint32_t type, bool onOwnInitiative, Requester requester);
    // A command for the producers; runs at once on the strand, else posted.
    void ProcessCommand(const klhelper::CCommand& command);
    // Stops and releases every producer.
    void StopAllProducers();
    // The entry of the type, after requesting a producer when there is none.
    Entry& EnsureProducer(std::uint32_t type);

protected:
    // The base logs that the type cannot be requested and answers none.
    virtual std::shared_ptr<CarrierProducer> CreateCarrierProducer(std::uint32_t type,
                                                                   bool onOwnInitiative);
    virtual void ProcessCommandInternal(const klhelper::CCommand& command);

    RemoteSession& GetSession() const { return m_Session; }
    // The callbacks a producer made by CreateCarrierProducer reports through.
    CarrierProducer::ProductionCallback MakeProductionCallback();
    CarrierProducer::FinishedCallback MakeFinishedCallback();

private:
    void HandleProductionResult(const CarrierProducer::ProductionResult& result);
    void HandleProducerFinished(std::uint32_t type);

    std::array<Entry, 4> m_Entries;
    RemoteSession& m_Session;
};

}  // namespace klasiolib
