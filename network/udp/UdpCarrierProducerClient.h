#pragma once

#include <memory>

#include "transport/carriers/producers/UdpCarrierProducer.h"

namespace klnetwork
{

// The UDP carrier producer of client sessions: kind 2 drives a hole puncher
// to the partner, kind 3 a connector to the router. Both factories return
// the producer started.
//
// Threads: as UdpCarrierProducer (the session's strand).
class UdpCarrierProducerClient : public klasiolib::UdpCarrierProducer
{
public:
    using UdpCarrierProducer::UdpCarrierProducer;

    static std::shared_ptr<klasiolib::CarrierProducer> CreatePunchingProducer(
        std::shared_ptr<klasiolib::RemoteSession> session, bool onOwnInitiative,
        ProductionCallback production, FinishedCallback finished,
        klasiolib::Carrier::BandwidthEstimatorFactory estimatorFactory);
    static std::shared_ptr<klasiolib::CarrierProducer> CreateRouterProducer(
        std::shared_ptr<klasiolib::RemoteSession> session, bool onOwnInitiative,
        ProductionCallback production, FinishedCallback finished,
        klasiolib::Carrier::BandwidthEstimatorFactory estimatorFactory);
};

}  // namespace klnetwork
