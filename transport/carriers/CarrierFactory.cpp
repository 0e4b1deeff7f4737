#include "transport/carriers/CarrierFactory.h"

#include "core/errors/CException.h"
#include "transport/carriers/HttpCarrier.h"
#include "transport/carriers/TcpCarrier.h"
#include "transport/connections/ConnectionContainer.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{

std::shared_ptr<Carrier> CarrierFactory::CreateCarrier(
    const std::shared_ptr<IConnection>& connection, const std::shared_ptr<RemoteSession>& session,
    std::uint32_t readSize, CarrierType /*carrierType*/, bool /*flag*/)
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
        default:
            throw klhelper::CException(
                "RemoteSession::CreateRemoteSession(): Wrong Type of ConnectionPtr");
    }
    carrier->AddConnection(connection, readSize);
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
