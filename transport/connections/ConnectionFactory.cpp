// The factories of IConnection. The HTTP tunnel connections (kinds 2 and 8)
// and the port-443 tunnel of outgoing sessions (kind 4) come with the HTTP
// transport; until then they are refused like unknown kinds.
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "transport/carriers/Carrier.h"
#include "transport/connections/CTcpConnection.h"
#include "transport/connections/ConnectionManager.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{
namespace
{
std::shared_ptr<IConnection> Refuse(int portIndex)
{
    klhelper::Log(
        klhelper::LogFormat(L"IConnection::CreateConnection(): Unknown protocol: %1%") % portIndex,
        klhelper::LogLevelCritical);
    return nullptr;
}
}  // namespace

std::shared_ptr<IConnection> IConnection::CreateConnection(PortIndex portIndex, int sessionType,
                                                           const RemoteSessionFactories& factories)
{
    std::shared_ptr<IConnection> connection;
    switch (portIndex)
    {
        case PortIndexTcp:
            connection = std::make_shared<CTcpConnection>(Port5938, portIndex);
            break;
        case PortIndexRouterMaster:
            connection = std::make_shared<CTcpConnection>(Port5937, portIndex);
            break;
        case PortIndexFlashPolicy:
            throw klhelper::CException("Flash Not implemented");
        case PortIndexRouterMasterSsl:
            throw klhelper::CException("SSL deactivated");
        default:
            return Refuse(portIndex);
    }
    const auto session = RemoteSession::CreateRemoteSession(
        connection, static_cast<SessionType>(sessionType), factories);
    connection->setRemoteSessionInternal(session->GetCarrier(CarrierType_Router));
    ConnectionManager::AddConnection(connection);
    return connection;
}

std::shared_ptr<IConnection> IConnection::CreateConnection(
    PortIndex portIndex, const IncomingSessionFactories& factories)
{
    std::shared_ptr<IConnection> connection;
    switch (portIndex)
    {
        case PortIndexTcp:
            connection = std::make_shared<CTcpConnection>(Port5938, portIndex);
            break;
        case PortIndexPort443:
            connection = std::make_shared<CTcpConnection>(Port443, portIndex);
            break;
        case PortIndexRouterMaster:
            connection = std::make_shared<CTcpConnection>(Port5937, portIndex);
            break;
        case PortIndexFlashPolicy:
            throw klhelper::CException("Flash Not implemented");
        case PortIndexRouterMasterSsl:
            throw klhelper::CException("SSL not implemented");
        default:
            return Refuse(portIndex);
    }
    const auto session = RemoteSession::CreateRemoteSession(connection, factories);
    connection->setRemoteSessionInternal(session->GetCarrier(CarrierType_Router));
    ConnectionManager::AddConnection(connection);
    return connection;
}

std::shared_ptr<IConnection> IConnection::CreateReconnectConnection(PortKind portKind,
                                                                    PortIndex portIndex)
{
    switch (portIndex)
    {
        case PortIndexRouterMasterSsl:
            throw klhelper::CException("SSL not implemented");
        case PortIndexPort443:
            return Refuse(portIndex);
        default:
            return std::make_shared<CTcpConnection>(portKind, portIndex);
    }
}

}  // namespace klasiolib
