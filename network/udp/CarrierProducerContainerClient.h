#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "transport/carriers/producers/CarrierProducerContainer.h"

namespace klnetwork
{

// The producers a client session can request, by carrier slot: a table of
// makers, each returning its producer started. The client's table serves
// slot 2 (hole punching) and slot 3 (UDP to the router); other kinds of
// producer register here rather than in a container of their own.
class CarrierProducerFactory
{
public:
    using Maker = std::function<std::shared_ptr<klasiolib::CarrierProducer>(
        std::shared_ptr<klasiolib::RemoteSession>, bool onOwnInitiative,
        klasiolib::CarrierProducer::ProductionCallback,
        klasiolib::CarrierProducer::FinishedCallback,
        klasiolib::Carrier::BandwidthEstimatorFactory)>;

    // Slots 2 and 3 with the UDP carrier producers.
    static CarrierProducerFactory ClientDefaults();

    // Replaces the maker of the slot.
    void Register(std::uint32_t carrierType, Maker maker);
    // None when no maker serves the slot.
    const Maker* Find(std::uint32_t carrierType) const;

private:
    std::map<std::uint32_t, Maker> m_Makers;
};

// The carrier-producer container of routed sessions. A request for a slot
// is served from the producer table (any other slot: "carrier %1% cannot be
// requested", and none). Commands for the producers: 41 and 97 go to the
// UdpToPartner producer when the setting "useUDP" is on, 72 to the
// UdpToRouter producer when "UDPToRouter" is on, each only while the session
// has no active carrier of that slot; a producer is requested first when
// there is none.
//
// Threads: the session's strand (as CarrierProducerContainer).
class CarrierProducerContainerClient : public klasiolib::CarrierProducerContainer
{
public:
    CarrierProducerContainerClient(klasiolib::RemoteSession& session,
                                   CarrierProducerFactory producers);
    ~CarrierProducerContainerClient() override;

    // The container with the client's producer table (the factory of routed
    // sessions).
    static std::unique_ptr<klasiolib::CarrierProducerContainer> Create(
        klasiolib::RemoteSession& session);

protected:
    std::shared_ptr<klasiolib::CarrierProducer> CreateCarrierProducer(
        std::uint32_t type, bool onOwnInitiative) override;
    void ProcessCommandInternal(const klhelper::CCommand& command) override;

private:
    klasiolib::Carrier::BandwidthEstimatorFactory SessionEstimatorFactory() const;

    const CarrierProducerFactory m_Producers;
};

}  // namespace klnetwork
