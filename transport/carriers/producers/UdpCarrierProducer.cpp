#include "transport/carriers/producers/UdpCarrierProducer.h"

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "transport/carriers/CarrierFactory.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/udp/connection/CUdpConnection.h"
#include "transport/udp/connection/UdpConnectionCreatorBackend.h"
#include "transport/udp/connection/UdpConnectionCreatorFrontend.h"

namespace klasiolib
{

UdpCarrierProducer::UdpCarrierProducer(std::shared_ptr<RemoteSession> session,
                                       ProductionCallback production, FinishedCallback finished,
                                       std::uint32_t requestedType, bool onOwnInitiative,
                                       Carrier::BandwidthEstimatorFactory estimatorFactory)
    : CarrierProducer(std::move(session), std::move(production), std::move(finished)),
      m_RequestedType(requestedType),
      m_EstimatorFactory(std::move(estimatorFactory)),
      m_OnOwnInitiative(onOwnInitiative)
{
}

UdpCarrierProducer::~UdpCarrierProducer() = default;

void UdpCarrierProducer::SetCreator(std::shared_ptr<UdpConnectionCreatorFrontend> creator)
{
    m_Creator = std::move(creator);
}

void UdpCarrierProducer::Start()
{
    auto self = std::static_pointer_cast<UdpCarrierProducer>(shared_from_this());
    m_Creator->SetUp(
        GetSession(), m_OnOwnInitiative,
        [self](std::int32_t result, bool flag) { self->HandleHolePunchingResult(result, flag); },
        [self] { self->HandleCreatorFinished(); });
    m_Creator->Start();
}

void UdpCarrierProducer::ProcessCommand(const klhelper::CCommand& command)
{
    m_Creator->ProcessCommand(command);
}

void UdpCarrierProducer::Stop()
{
    m_Creator->Stop();
}

void UdpCarrierProducer::HandleHolePunchingResult(std::int32_t result, bool flag)
{
    const auto connection = m_Creator->GetUdpConnection();
    CarrierActivator activator;
    if (connection && connection->IsPassive())
    {
        activator = LegacyClientUdpCarrierActivator(m_EstimatorFactory,
                                                    m_Creator->HasPartnerSwitchedToUdp());
    }
    else if (m_RequestedType == CarrierType_UdpToRouter)
    {
        activator = SupportiveCarrierActivator(m_EstimatorFactory);
    }
    else if (m_RequestedType == CarrierType_UdpToPartner)
    {
        activator = result == UdpConnectionCreatorBackend::ResultSuccess && flag
                        ? RequestSwitchCarrierActivator(m_EstimatorFactory)
                        : DefaultCarrierActivator(m_EstimatorFactory);
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"UdpCarrierProducer::HandleHolePunchingResult(): "
                                          L"Requested Carrier is not UdpToPartner or UdpToRouter "
                                          L"%1%") %
                          m_RequestedType,
                      klhelper::LogLevelCritical);
        activator = NoOpCarrierActivator();
    }
    std::shared_ptr<Carrier> carrier;
    if (result == UdpConnectionCreatorBackend::ResultSuccess)
    {
        carrier = CreateUdpCarrierFromCreator(!flag);
    }
    Produced(m_RequestedType, std::move(carrier), std::move(activator));
}

std::shared_ptr<Carrier> UdpCarrierProducer::CreateUdpCarrierFromCreator(bool flag)
{
    const auto connection = m_Creator->GetUdpConnection();
    if (!connection)
    {
        klhelper::Log(
            L"UdpCarrierProducer::CreateUdpCarrierFromCreator(): the creator has no "
            L"connection",
            klhelper::LogLevelError);
        return nullptr;
    }
    try
    {
        return CarrierFactory::CreateCarrier(connection, GetSession(),
                                             GetSession()->GetReadBufferSize(),
                                             static_cast<CarrierType>(m_RequestedType), flag);
    }
    catch (const klhelper::CException& exception)
    {
        klhelper::LogException(L"UdpCarrierProducer::CreateUdpCarrierFromCreator()", exception);
        connection->Close(false);
        return nullptr;
    }
}

void UdpCarrierProducer::HandleCreatorFinished()
{
    ProductionFinished(m_RequestedType);
}

}  // namespace klasiolib
