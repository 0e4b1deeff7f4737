#include "network/udp/CarrierProducerContainerClient.h"

#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/sessions/members/CClientBandwidthEstimator.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/routing/CommandHandlerRouting.h"
#include "network/udp/UdpCarrierProducerClient.h"
#include "settings/store/ISettings.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{

CarrierProducerFactory CarrierProducerFactory::ClientDefaults()
{
    CarrierProducerFactory factory;
    factory.Register(klasiolib::CarrierType_UdpToPartner,
                     &UdpCarrierProducerClient::CreatePunchingProducer);
    factory.Register(klasiolib::CarrierType_UdpToRouter,
                     &UdpCarrierProducerClient::CreateRouterProducer);
    return factory;
}

void CarrierProducerFactory::Register(std::uint32_t carrierType, Maker maker)
{
    m_Makers[carrierType] = std::move(maker);
}

const CarrierProducerFactory::Maker* CarrierProducerFactory::Find(std::uint32_t carrierType) const
{
    const auto found = m_Makers.find(carrierType);
    return found != m_Makers.end() && found->second ? &found->second : nullptr;
}

CarrierProducerContainerClient::CarrierProducerContainerClient(klasiolib::RemoteSession& session,
                                                               CarrierProducerFactory producers)
    : CarrierProducerContainer(session), m_Producers(std::move(producers))
{
}

CarrierProducerContainerClient::~CarrierProducerContainerClient() = default;

std::unique_ptr<klasiolib::CarrierProducerContainer> CarrierProducerContainerClient::Create(
    klasiolib::RemoteSession& session)
{
    return std::make_unique<CarrierProducerContainerClient>(
        session, CarrierProducerFactory::ClientDefaults());
}

klasiolib::Carrier::BandwidthEstimatorFactory
CarrierProducerContainerClient::SessionEstimatorFactory() const
{
    // The record the routing handler holds at the time of the request.
    const auto* routing = dynamic_cast<const CommandHandlerRouting*>(&GetSession().GetHandler());
    const std::shared_ptr<KLSessionInformation> record =
        routing != nullptr ? routing->GetSessionInformation() : nullptr;
    return [record](const std::shared_ptr<klasiolib::Carrier>& carrier, std::uint32_t packetSize,
                    std::uint32_t overhead)
    { return CClientBandwidthEstimator::Create(carrier, packetSize, overhead, record); };
}

std::shared_ptr<klasiolib::CarrierProducer> CarrierProducerContainerClient::CreateCarrierProducer(
    std::uint32_t type, bool onOwnInitiative)
{
    const CarrierProducerFactory::Maker* maker = m_Producers.Find(type);
    if (maker == nullptr)
    {
        return CarrierProducerContainer::CreateCarrierProducer(type, onOwnInitiative);
    }
    return (*maker)(GetSession().shared_from_this(), onOwnInitiative, MakeProductionCallback(),
                    MakeFinishedCallback(), SessionEstimatorFactory());
}

void CarrierProducerContainerClient::ProcessCommandInternal(const klhelper::CCommand& command)
{
    std::uint32_t type = klasiolib::CarrierType_None;
    const wchar_t* setting = nullptr;
    switch (command.GetCommandType())
    {
        case klhelper::CMD_DISCONNECT_SWITCHEDTOUDP:
        case klhelper::CMD_UDPFLOWCONTROL:
            type = klasiolib::CarrierType_UdpToPartner;
            setting = L"useUDP";
            break;
        case klhelper::CMD_REQUEST_UDP_TO_ROUTER:
            type = klasiolib::CarrierType_UdpToRouter;
            setting = L"UDPToRouter";
            break;
        default:
            return;
    }
    const auto settings = GetSessionEnvironment().settings();
    if (!settings || !settings->GetBool(setting) || GetSession().HasActiveCarrier(type))
    {
        return;
    }
    const Entry& entry = EnsureProducer(type);
    if (entry.producer)
    {
        entry.producer->ProcessCommand(command);
    }
}

}  // namespace klnetwork
