#include "tests/support/network/SessionFakes.h"

#include "core/wire/BCommand.h"
#include "crypto/legacy/CEncryption.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/securenetwork/neighbours/MeetingAuthenticationSender.h"
#include "network/securenetwork/neighbours/SessionInformation.h"

namespace kltest
{

std::vector<klhelper::BCommand> RecordingIPCHandler::OfType(std::uint8_t type) const
{
    std::vector<klhelper::BCommand> commands;
    for (const auto& [command, target] : sent)
    {
        if (command.GetCommandType() == type)
        {
            commands.push_back(command);
        }
    }
    return commands;
}

void FakeMaster::Reply(int which, const Handler& handler)
{
    klnetwork::MasterKeyResponse response;
    response.status = status;
    if (status == 1)
    {
        std::uint8_t blob[256];
        std::uint32_t length = sizeof(blob);
        if (klhelper::CEncryption::GetPublicKeyBlob(which, blob, length))
        {
            response.key = klhelper::ByteArrayTuple::Copy(blob, length);
        }
    }
    if (hold)
    {
        m_held.push_back([handler, response] { handler(response); });
        return;
    }
    handler(response);
}

void FakeMaster::RequestPublicKey(std::uint32_t clientID, Handler handler)
{
    publicKeyRequests.push_back(clientID);
    Reply(0, handler);
}

void FakeMaster::RequestSignatureKey(std::uint32_t clientID, Handler handler)
{
    signatureKeyRequests.push_back(clientID);
    Reply(1, handler);
}

void FakeMaster::Answer()
{
    while (!m_held.empty())
    {
        auto next = std::move(m_held.front());
        m_held.pop_front();
        next();
    }
}

std::shared_ptr<klnetwork::KLSessionInformation> SessionMembers::MakeSession() const
{
    auto session = std::make_shared<klnetwork::KLSessionInformation>();
    session->transportSession = transport;
    session->commandSender = sender;
    session->sessionControl = control;
    session->ipcHandler = ipc;
    session->directionControl = direction;
    session->legacyDataReceiver = data;
    session->pseudoRouter = pseudoRouter;
    session->participantManager =
        std::make_shared<klnetwork::CPersistentParticipantManager>(*session);
    session->meetingAuthenticationSender =
        std::make_shared<klnetwork::MeetingAuthenticationSender>(sender);
    return session;
}

std::shared_ptr<klnetwork::KLSessionInformation> FakeSessionManager::CreateSessionInformation()
{
    members.emplace_back();
    auto session = members.back().MakeSession();
    created.push_back(session);
    return session;
}

BackToBackSessions::BackToBackSessions(std::uint32_t firstID, std::uint32_t secondID)
    : m_first(m_firstMembers.MakeSession()), m_second(m_secondMembers.MakeSession())
{
    m_first->ownID = firstID;
    m_first->partnerID = secondID;
    m_first->partnerID2 = secondID;
    m_first->logNumber = 1;
    m_second->ownID = secondID;
    m_second->partnerID = firstID;
    m_second->partnerID2 = firstID;
    m_second->logNumber = 2;
    m_firstMembers.sender->deliver = [this](const klhelper::CCommand& command)
    { m_queue.emplace_back(true, command); };
    m_secondMembers.sender->deliver = [this](const klhelper::CCommand& command)
    { m_queue.emplace_back(false, command); };
}

std::size_t BackToBackSessions::Pump()
{
    std::size_t delivered = 0;
    while (!m_queue.empty())
    {
        auto [toSecond, command] = std::move(m_queue.front());
        m_queue.pop_front();
        if (m_tamper && !m_tamper(toSecond, command))
        {
            continue;
        }
        (toSecond ? m_second : m_first)->ReceiveCommand(command);
        ++delivered;
    }
    return delivered;
}

}  // namespace kltest
