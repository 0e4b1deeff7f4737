#include "tests/support/transport/FixtureServer.h"

#include "transport/carriers/Carrier.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/connections/ConnectionContainer.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/RemoteSessionManager.h"

namespace kltest
{
namespace
{
klasiolib::IConnection::PortIndex ListeningKind(FixtureServer::Listening listening)
{
    switch (listening)
    {
        case FixtureServer::Listening::HttpTunnel:
            return klasiolib::IConnection::PortIndexHttp;
        case FixtureServer::Listening::Port443:
            return klasiolib::IConnection::PortIndexPort443;
        case FixtureServer::Listening::Tcp:
            break;
    }
    return klasiolib::IConnection::PortIndexTcp;
}
}  // namespace

FixtureServer::FixtureServer(HandlerMaker makeHandler, OwnsHandler owns, std::uint16_t port,
                             const std::string& host, Listening listening)
    : m_Owns(std::move(owns))
{
    klasiolib::IncomingSessionFactories factories;
    factories.commandHandler = std::move(makeHandler);
    m_Server = klasiolib::CAcceptServer::CreateAcceptServer(host, port, ListeningKind(listening),
                                                            factories);
}

FixtureServer::~FixtureServer()
{
    klasiolib::CAcceptServer::StopAcceptServer(m_Server);
    EndAll();
}

std::uint16_t FixtureServer::GetPort() const
{
    return m_Server->GetPort();
}

std::vector<std::shared_ptr<klasiolib::RemoteSession>> FixtureServer::Sessions() const
{
    std::vector<std::shared_ptr<klasiolib::RemoteSession>> sessions;
    for (const auto& session : klasiolib::RemoteSessionManager::GetAllRemoteSessions())
    {
        // The accept server keeps a session ready for its next connection;
        // only those with a peer are the fixture's.
        const auto carrier = session->GetCarrier(klasiolib::CarrierType_Router);
        const auto connection = carrier ? carrier->GetConnections()->GetFirstConnection() : nullptr;
        if (session->GetDirection() == klasiolib::SessionDirection::Dir_Incoming &&
            m_Owns(session->GetHandler()) && connection && connection->GetRemotePort() != 0)
        {
            sessions.push_back(session);
        }
    }
    return sessions;
}

std::shared_ptr<klasiolib::RemoteSession> FixtureServer::SessionOfClient(
    std::uint32_t clientID) const
{
    for (const auto& session : Sessions())
    {
        if (session->GetClientID() == clientID && !session->IsDefaultCarrierEnding())
        {
            return session;
        }
    }
    return nullptr;
}

void FixtureServer::EndAll()
{
    for (const auto& session : Sessions())
    {
        session->EndAllCarriers(false);
    }
}

}  // namespace kltest
