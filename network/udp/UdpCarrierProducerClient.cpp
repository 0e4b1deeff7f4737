#include "network/udp/UdpCarrierProducerClient.h"

#include "network/udp/UdpHolePuncher.h"
#include "network/udp/UdpToRouterConnector.h"
#include "transport/sessions/SessionTypes.h"

namespace klnetwork
{
namespace
{
template <typename Creator>
std::shared_ptr<klasiolib::CarrierProducer> StartProducer(
    std::uint32_t kind, std::shared_ptr<klasiolib::RemoteSession> session, bool onOwnInitiative,
    klasiolib::CarrierProducer::ProductionCallback production,
    klasiolib::CarrierProducer::FinishedCallback finished,
    klasiolib::Carrier::BandwidthEstimatorFactory estimatorFactory)
{
    auto producer = std::make_shared<UdpCarrierProducerClient>(
        std::move(session), std::move(production), std::move(finished), kind, onOwnInitiative,
        std::move(estimatorFactory));
    producer->SetCreator(std::make_shared<Creator>());
    producer->Start();
    return producer;
}
}  // namespace

std::shared_ptr<klasiolib::CarrierProducer> UdpCarrierProducerClient::CreatePunchingProducer(
    std::shared_ptr<klasiolib::RemoteSession> session, bool onOwnInitiative,
    ProductionCallback production, FinishedCallback finished,
    klasiolib::Carrier::BandwidthEstimatorFactory estimatorFactory)
{
    return StartProducer<UdpHolePuncher>(klasiolib::CarrierType_UdpToPartner, std::move(session),
                                         onOwnInitiative, std::move(production),
                                         std::move(finished), std::move(estimatorFactory));
}

std::shared_ptr<klasiolib::CarrierProducer> UdpCarrierProducerClient::CreateRouterProducer(
    std::shared_ptr<klasiolib::RemoteSession> session, bool onOwnInitiative,
    ProductionCallback production, FinishedCallback finished,
    klasiolib::Carrier::BandwidthEstimatorFactory estimatorFactory)
{
    return StartProducer<UdpToRouterConnector>(
        klasiolib::CarrierType_UdpToRouter, std::move(session), onOwnInitiative,
        std::move(production), std::move(finished), std::move(estimatorFactory));
}

}  // namespace klnetwork
