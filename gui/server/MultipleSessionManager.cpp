#include "gui/server/MultipleSessionManager.h"

#include "core/wire/BCommand.h"
#include "gui/client/CClient.h"
#include "gui/client/ClientSessions.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/SessionManagerServer.h"
#include "session/channel/CPseudoSocket.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kOutgoingBroadcastFlags = 136;

std::shared_ptr<ClientSessions> OutgoingSessions()
{
    return ClientSessions::Peek();
}

}  // namespace

std::shared_ptr<klshared::CServerClientBase> MultipleSessionManager::FindServerClientBase(
    std::uint32_t sessionID)
{
    if (const auto outgoing = OutgoingSessions())
    {
        if (auto client = outgoing->FindSession(sessionID))
        {
            return client;
        }
    }
    if (const auto incoming = SessionManagerServer::Peek())
    {
        return incoming->FindServerThreadInfo(sessionID);
    }
    return nullptr;
}

std::shared_ptr<klshared::CParticipantManager>
MultipleSessionManager::GetParticipantManagerOfSession(std::uint32_t sessionID)
{
    const auto session = FindServerClientBase(sessionID);
    return session ? session->GetParticipantManager() : nullptr;
}

std::shared_ptr<klshared::CPseudoSocket> MultipleSessionManager::GetPseudoSocketOfSession(
    std::uint32_t sessionID)
{
    const auto session = FindServerClientBase(sessionID);
    return session ? session->GetPseudoSocket() : nullptr;
}

std::shared_ptr<klshared::CPseudoSocket> MultipleSessionManager::FindSessionForParticipant(
    const klhelper::ParticipantIdentifier& participant)
{
    if (const auto incoming = SessionManagerServer::Peek())
    {
        if (auto socket = incoming->FindSocketForParticipant(participant))
        {
            return socket;
        }
    }
    if (const auto outgoing = OutgoingSessions())
    {
        for (const auto& client : outgoing->GetSessions())
        {
            const auto manager = client ? client->GetParticipantManager() : nullptr;
            if (manager && manager->HasParticipant(participant))
            {
                return client->GetPseudoSocket();
            }
        }
    }
    return nullptr;
}

bool MultipleSessionManager::BroadcastCommand(const klhelper::BCommand& command)
{
    if (const auto outgoing = OutgoingSessions())
    {
        for (const auto& client : outgoing->GetSessions())
        {
            const auto socket = client ? client->GetPseudoSocket() : nullptr;
            if (socket)
            {
                klhelper::BCommand copy(command);
                socket->Send(copy, kOutgoingBroadcastFlags, 1, nullptr, 0);
            }
        }
    }
    if (const auto incoming = SessionManagerServer::Peek())
    {
        incoming->BroadcastCommand(command);
    }
    return true;
}

void MultipleSessionManager::StopAllDataTransceivers()
{
    if (const auto incoming = SessionManagerServer::Peek())
    {
        incoming->StopAllDataTransceivers();
    }
}

bool MultipleSessionManager::HasAnySession() const
{
    const auto outgoing = OutgoingSessions();
    if (outgoing && !outgoing->GetSessions().empty())
    {
        return true;
    }
    const auto incoming = SessionManagerServer::Peek();
    return incoming && incoming->HasSessions();
}

void MultipleSessionManager::Shutdown()
{
    Release();
}

}  // namespace klgui
