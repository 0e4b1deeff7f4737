// The factories of IConnection.
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "transport/carriers/Carrier.h"
#include "transport/connections/CTcpConnection.h"
#include "transport/connections/ConnectionManager.h"
#include "transport/connections/IConnection.h"
#include "transport/connections/tunnel/CHttpConnection.h"
#include "transport/connections/tunnel/CHttpConnectionOutgoing.h"
#include "transport/connections/tunnel/Port443Connection.h"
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
        case PortIndexHttp:
        case PortIndexHttpFast:
            connection = CHttpConnectionOutgoing::Create(portIndex == PortIndexHttpFast);
            break;
        case PortIndexPort443:
            connection = std::make_shared<Port443Connection>(Port443Connection::kTunnelPort);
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
        case PortIndexHttp:
        {
            // The session comes with the first tunnel request that asks for one.
            connection = std::make_shared<CHttpConnection>(factories);
            ConnectionManager::AddConnection(connection);
            return connection;
        }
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
