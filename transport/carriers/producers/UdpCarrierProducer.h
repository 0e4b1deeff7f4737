#pragma once

#include <cstdint>
#include <memory>

#include "transport/carriers/producers/CarrierProducer.h"

namespace klasiolib
{

class UdpConnectionCreatorFrontend;

// The producer of a UDP carrier: it drives one UDP set-up front end (hole
// punching to the partner for UdpToPartner, the router connector for
// UdpToRouter), turns its one result into the new carrier with the
// activator that fits, and reports finished when the front end did.
//
// Threads: Start, ProcessCommand and Stop from the session's strand; the
// front end's callbacks come from its connection's strand and go on to the
// container, which posts them onto the session's strand.
class UdpCarrierProducer : public CarrierProducer
{
public:
    UdpCarrierProducer(std::shared_ptr<RemoteSession> session, ProductionCallback production,
                       FinishedCallback finished, std::uint32_t requestedType, bool onOwnInitiative,
                       Carrier::BandwidthEstimatorFactory estimatorFactory);
    ~UdpCarrierProducer() override;

    // Given by the subclass right after construction.
    void SetCreator(std::shared_ptr<UdpConnectionCreatorFrontend> creator);

    void ProcessCommand(const klhelper::CCommand& command) override;
    // Throws std::bad_weak_ptr for a producer no shared pointer owns.
    void Start() override;
    void Stop() override;

    void HandleHolePunchingResult(std::int32_t result, bool flag);
    void HandleCreatorFinished();

private:
    std::shared_ptr<Carrier> CreateUdpCarrierFromCreator(bool flag);

    std::shared_ptr<UdpConnectionCreatorFrontend> m_Creator;
    const std::uint32_t m_RequestedType;
    const Carrier::BandwidthEstimatorFactory m_EstimatorFactory;
    const bool m_OnOwnInitiative;
};

}  // namespace klasiolib
