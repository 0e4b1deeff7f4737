#include "transport/carriers/CarrierFactory.h"

#include "core/errors/CException.h"
#include "transport/carriers/stream/HttpCarrier.h"
#include "transport/carriers/stream/TcpCarrier.h"
#include "transport/connections/ConnectionContainer.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/udp/carrier/Heartbeat.h"
#include "transport/udp/carrier/UdpCarrier.h"
#include "transport/udp/connection/CUdpConnection.h"

namespace klasiolib
{

std::shared_ptr<Carrier> CarrierFactory::CreateCarrier(
    const std::shared_ptr<IConnection>& connection, const std::shared_ptr<RemoteSession>& session,
    std::uint32_t readSize, CarrierType carrierType, bool flag)
{
    std::shared_ptr<Carrier> carrier;
    switch (connection->GetConnectionKind())
    {
        case IConnection::Type_Tcp:
        case IConnection::Type_Ssl:
            carrier = CreateTcpCarrier(session);
            break;
        case IConnection::Type_Http:
        case IConnection::Type_HttpOut:
            carrier = CreateHttpCarrier(session);
            break;
        case IConnection::Type_Udp:
        {
            const auto udp = std::dynamic_pointer_cast<CUdpConnection>(connection);
            if (!udp)
            {
                throw klhelper::CException(
                    "RemoteSession::CreateRemoteSession(): Wrong Type of ConnectionPtr");
            }
            carrier = CreateUdpCarrier(session, udp, carrierType, flag);
            break;
        }
        default:
            throw klhelper::CException(
                "RemoteSession::CreateRemoteSession(): Wrong Type of ConnectionPtr");
    }
    carrier->AddConnection(connection, readSize);
    if (connection->GetConnectionKind() == IConnection::Type_Udp)
    {
        // The set-up machines have stopped reading: the connection now reads
        // for its carrier.
        connection->setRemoteSession(carrier);
        connection->StartRead();
    }
    return carrier;
}

std::shared_ptr<UdpCarrier> CarrierFactory::CreateUdpCarrier(
    const std::shared_ptr<RemoteSession>& session,
    const std::shared_ptr<CUdpConnection>& connection, CarrierType carrierType, bool flag)
{
    if (carrierType == CarrierType_None)
    {
        throw klhelper::CException(
            "CarrierFactory::CreateUdpCarrier: resulting carrier is ambiguous");
    }
    if (carrierType != CarrierType_UdpToPartner && carrierType != CarrierType_UdpToRouter)
    {
        throw klhelper::CException("CarrierFactory::CreateUdpCarrier: incompatible connection");
    }
    auto carrier = std::make_shared<UdpCarrier>(session, session->GetStrand(), carrierType);
    carrier->SetConnectionContainer(
        std::make_shared<ConnectionContainer>(session->GetObjectNumber(), session->GetStrand()));
    carrier->SetBufferFactory(connection->GetBufferFactory());
    carrier->InstallHeartbeatFunctions();
    carrier->SetCreatorFlag(flag);
    // The transmission control belongs to the connection's strand.
    auto& strand = connection->GetStrand();
    strand.Dispatch([connection] { connection->StartTransmission(); });
    return carrier;
}

std::shared_ptr<Carrier> CarrierFactory::CreateTcpCarrier(
    const std::shared_ptr<RemoteSession>& session)
{
    auto carrier = std::make_shared<TcpCarrier>(session, session->GetStrand());
    carrier->SetConnectionContainer(
        std::make_shared<ConnectionContainer>(session->GetObjectNumber(), session->GetStrand()));
    return carrier;
}

std::shared_ptr<Carrier> CarrierFactory::CreateHttpCarrier(
    const std::shared_ptr<RemoteSession>& session)
{
    auto carrier = std::make_shared<HttpCarrier>(session, session->GetStrand());
    carrier->SetHttpConnections(std::make_shared<ConnectionContainerHttp>(
        session->GetObjectNumber(), session->GetStrand()));
    return carrier;
}

}  // namespace klasiolib
