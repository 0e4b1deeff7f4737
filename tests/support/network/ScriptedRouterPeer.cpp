#include "tests/support/network/ScriptedRouterPeer.h"

#include <boost/signals2/signal.hpp>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/CCommandReceiver.h"
#include "network/sessions/members/CCommandSender.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "network/sessions/registry/SessionSetup.h"
#include "participants/CParticipant.h"

namespace kltest
{

std::size_t ScriptedRouterPeer::Attach(
    const std::shared_ptr<klnetwork::KLSessionInformation>& session,
    const klhelper::ParticipantIdentifier& participant)
{
    const std::size_t index = m_attached.size();
    auto attached = std::make_unique<Attached>();
    attached->session = session;
    attached->participant = participant;
    session->participantIdentifier = participant;
    if (session->participantManager)
    {
        session->participantManager->SetMyParticipantIdentifier(participant);
    }
    attached->connection = session->setup->commandSender->GetFilterSignal().connect(
        [this, index](const klhelper::CCommand& packet)
        {
            if (packet.GetCommandType() == klhelper::CMD_MEETING_AUTHENTICATION)
            {
                m_authentication.push_back(AuthenticationRecord{
                    index, std::vector<std::uint8_t>(packet.GetData(),
                                                     packet.GetData() + packet.GetLength())});
                return true;
            }
            if (packet.GetCommandType() != klhelper::CMD_MEETING_CONTROL)
            {
                return false;
            }
            klhelper::BCommand command;
            const auto length = static_cast<std::int32_t>(packet.GetLength());
            if (command.Parse(packet.GetData(), length) == length && length != 0)
            {
                m_received.push_back(Record{index, command});
                m_queue.push_back(Record{index, command});
            }
            return true;
        });
    m_attached.push_back(std::move(attached));
    return index;
}

std::size_t ScriptedRouterPeer::Pump()
{
    std::size_t delivered = 0;
    while (!m_queue.empty())
    {
        const Record next = std::move(m_queue.front());
        m_queue.pop_front();
        const klhelper::ParticipantIdentifier target =
            klhelper::DeserializeParticipantIdentifier(next.command.GetParam(2));
        for (std::size_t to = 0; to < m_attached.size(); ++to)
        {
            const bool all = target == klnetwork::CPersistentParticipantManager::kAllParticipants;
            if (to != next.from && (all || m_attached[to]->participant == target))
            {
                Deliver(to, next.command);
                ++delivered;
            }
        }
    }
    return delivered;
}

void ScriptedRouterPeer::Deliver(std::size_t to, const klhelper::BCommand& command)
{
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    m_attached[to]->session->setup->commandReceiver->ReceiveCCommand(
        klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, bytes.Data(), bytes.Length()));
}

void ScriptedRouterPeer::Send(std::size_t to, klhelper::BCommand command)
{
    if (!command.HasParam(4))
    {
        command.AddParamUInt(4, 0);
    }
    Deliver(to, command);
}

void ScriptedRouterPeer::SendAuthentication(std::size_t to, const klhelper::BCommand& command)
{
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    SendAuthenticationPayload(
        to, std::vector<std::uint8_t>(bytes.Data(), bytes.Data() + bytes.Length()));
}

void ScriptedRouterPeer::SendAuthenticationPayload(std::size_t to,
                                                   const std::vector<std::uint8_t>& payload)
{
    m_attached[to]->session->setup->commandReceiver->ReceiveCCommand(
        klhelper::CCommand(klhelper::CMD_MEETING_AUTHENTICATION, payload.data(),
                           static_cast<std::uint32_t>(payload.size())));
}

void ScriptedRouterPeer::AddParticipant(std::size_t to,
                                        const klhelper::ParticipantIdentifier& participant,
                                        std::uint32_t roles, const std::wstring& name)
{
    klhelper::BCommand command(4, 6, nullptr);
    const klhelper::CParticipant record(participant, roles, name, std::nullopt, true, 2, {}, 0, "");
    record.WriteToCommand(command);
    Send(to, command);
}

void ScriptedRouterPeer::RemoveParticipant(std::size_t to,
                                           const klhelper::ParticipantIdentifier& participant)
{
    klhelper::BCommand command(5, 6, nullptr);
    command.AddParam(1, klhelper::SerializeParticipantIdentifier(participant));
    Send(to, command);
}

void ScriptedRouterPeer::EndSession(std::size_t to, std::uint32_t reason)
{
    klhelper::BCommand command(9, 6, nullptr);
    command.AddParamUInt(100, reason);
    Send(to, command);
}

std::vector<klhelper::BCommand> ScriptedRouterPeer::ReceivedOfType(std::uint8_t type, int subType,
                                                                   int from) const
{
    std::vector<klhelper::BCommand> found;
    for (const Record& record : m_received)
    {
        if (record.command.GetCommandType() != type ||
            (from >= 0 && record.from != static_cast<std::size_t>(from)))
        {
            continue;
        }
        if (subType >= 0 && record.command.GetParamUChar(100).second != subType)
        {
            continue;
        }
        found.push_back(record.command);
    }
    return found;
}

}  // namespace kltest
