// What the meeting, the router and the local processes send a session's
// persistent participant manager: meeting commands of class 6 from the
// router and the other participants (participant-manager updates of every
// sub-type, added and removed participants, anything else), the router's
// meeting-authentication commands (its pending participants among them),
// and participant-manager updates and admission decisions of the interface
// process. Whatever they hold, the manager keeps names within 50
// characters, never reads past a parameter, never makes a pending
// participant of an invalid identifier from the router's command, and
// tells the router of a decision only as the admin PM, as command 13 with
// exactly the action and the participant.
//
// Input: one byte of options (bit 0 this side administers the meeting,
// bit 1 the partner takes meeting commands, bit 2 the interface process is
// synchronised), then records of a kind byte, a 16-bit length and that
// many bytes. The kind's low two bits: 0 a serialised meeting command from
// the meeting, 1 a serialised command from the interface process, 2 the
// payload of a meeting-authentication packet (CCommand 59) from the router,
// 3 a decision of the interface process on a pending participant (byte 0
// bit 0: refuse, else admit; bytes 1 to 8 the participant).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/network/QuietSessionEnvironment.h"
#include "network/meeting/MeetingCommandReceiver.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/meeting/streams/CStreamManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/CCommandReceiver.h"
#include "network/sessions/members/CCommandSender.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "participants/CParticipant.h"
#include "participants/PendingParticipantsList.h"

namespace
{

void CheckManager(const klnetwork::CPersistentParticipantManager& manager)
{
    for (const klhelper::ParticipantIdentifier& participant : manager.GetParticipantIdentifiers())
    {
        klfuzz::Require(manager.GetParticipant(participant).GetName().size() <= 50);
    }
}

std::vector<klhelper::ParticipantIdentifier> WaitingParticipants(
    klnetwork::CPersistentParticipantManager& manager)
{
    std::vector<klhelper::ParticipantIdentifier> waiting;
    for (const klhelper::BCommand& add : manager.GetPendingParticipants().GetPendingAddCommands())
    {
        waiting.push_back(klhelper::DeserializeParticipantIdentifier(add.GetParam(201)));
    }
    return waiting;
}

// The router's command added only valid participants to the waiting ones.
void CheckWaitingAfterRouter(const std::vector<klhelper::ParticipantIdentifier>& before,
                             const std::vector<klhelper::ParticipantIdentifier>& after)
{
    for (const klhelper::ParticipantIdentifier& participant : after)
    {
        if (std::find(before.begin(), before.end(), participant) == before.end())
        {
            klfuzz::Require(
                klnetwork::CPersistentParticipantManager::IsValidIdentifier(participant) &&
                participant != klnetwork::CPersistentParticipantManager::kAllParticipants);
        }
    }
}

// A meeting-authentication packet the session sends: a decision (13) only
// from the admin PM, with the action and the participant and nothing else.
void CheckToRouter(const klhelper::CCommand& packet,
                   const klnetwork::CPersistentParticipantManager& manager)
{
    klhelper::BCommand command;
    const auto length = static_cast<std::int32_t>(packet.GetLength());
    klfuzz::Require(command.Parse(packet.GetData(), length) == length);
    if (command.GetCommandType() != 13)
    {
        return;
    }
    klfuzz::Require(manager.IsAdminPM());
    klfuzz::Require(command.GetParamUInt(100).first == 4);
    klfuzz::Require(command.GetParam(101).Length() == 8);
    klfuzz::Require(command.GetParamUChar(254).second == 8);
    for (std::uint32_t number = 0; number < 256; ++number)
    {
        const auto parameter = static_cast<std::uint8_t>(number);
        klfuzz::Require(!command.HasParam(parameter) || parameter == 100 || parameter == 101 ||
                        parameter == 254);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::InstallQuietSessionEnvironment();
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t options = input.TakeByte();

    auto& registry = klnetwork::KLSessionInformationManager::GetInstance();
    {
        const auto session = registry.CreateSession(0);
        session->osSession = 601;
        session->interfaceTarget = 2;
        const klhelper::ParticipantIdentifier own(10, session->sessionID);
        session->participantIdentifier = own;
        session->setup->partnerCanMeetingCommands = (options & 2) != 0;
        klnetwork::CPersistentParticipantManager& manager = *session->participantManager;
        manager.SetMyParticipantIdentifier(own);
        session->setup->streamManager->OnSessionCreated();
        manager.OnSessionCreated();
        if (options & 1)
        {
            klhelper::BCommand added(4, 6, nullptr);
            klhelper::CParticipant(own, 4, L"Host", std::nullopt, true, 2, {}, 0, "")
                .WriteToCommand(added);
            manager.AddParticipant(added);
        }
        if (options & 4)
        {
            manager.StartSynchronisations(2);
        }
        // What goes to the router is checked and taken here.
        const boost::signals2::scoped_connection toRouter =
            session->setup->commandSender->GetFilterSignal().connect(
                [&manager](const klhelper::CCommand& packet)
                {
                    if (packet.GetCommandType() != klhelper::CMD_MEETING_AUTHENTICATION)
                    {
                        return false;
                    }
                    CheckToRouter(packet, manager);
                    return true;
                });
        while (input.Left() != 0)
        {
            const std::uint8_t kind = input.TakeByte();
            const std::uint16_t length = static_cast<std::uint16_t>(
                input.TakeByte() | (static_cast<std::uint16_t>(input.TakeByte()) << 8));
            const std::vector<std::uint8_t> bytes = input.TakeBytes(length);
            if ((kind & 3) == 2)
            {
                const auto before = WaitingParticipants(manager);
                session->setup->commandReceiver->ReceiveCCommand(
                    klhelper::CCommand(klhelper::CMD_MEETING_AUTHENTICATION, bytes.data(),
                                       static_cast<std::uint32_t>(bytes.size())));
                CheckWaitingAfterRouter(before, WaitingParticipants(manager));
                CheckManager(manager);
                continue;
            }
            if ((kind & 3) == 3)
            {
                klfuzz::FuzzInput decision(bytes.data(), bytes.size());
                const std::uint32_t action = (decision.TakeByte() & 1) != 0 ? 4 : 3;
                const std::vector<std::uint8_t> participant = decision.TakeBytes(8);
                klhelper::BCommand decided =
                    klclientbase::PendingParticipantsList::BuildPendingParticipantCommand(
                        action,
                        klhelper::DeserializeParticipantIdentifier(klhelper::ByteArrayTuple::Copy(
                            participant.data(), static_cast<std::uint32_t>(participant.size()))),
                        L"", 0, 0, klhelper::ByteArray());
                session->setup->ipcHandler->HandleIpcCommand(6, decided, 2);
                CheckManager(manager);
                continue;
            }
            klhelper::BCommand command;
            const auto consumed =
                command.Parse(bytes.data(), static_cast<std::int32_t>(bytes.size()));
            if (consumed == 0 || consumed != static_cast<std::int32_t>(bytes.size()))
            {
                continue;
            }
            const std::uint8_t meetingClass = 6;
            command.AddParam(254, &meetingClass, 1);
            if (kind & 1)
            {
                session->setup->ipcHandler->HandleIpcCommand(6, command, 2);
            }
            else
            {
                session->setup->meetingCommandReceiver->ReceivedCommand(command);
            }
            CheckManager(manager);
        }
    }
    registry.Shutdown();
    return 0;
}
