// What the meeting and the local processes send a session's persistent
// participant manager: meeting commands of class 6 from the router and the
// other participants (participant-manager updates of every sub-type, added
// and removed participants, anything else) and participant-manager updates
// of the interface process. Whatever they hold, the manager keeps names
// within 50 characters and never reads past a parameter.
//
// Input: one byte of options (bit 0 this side administers the meeting,
// bit 1 the partner takes meeting commands, bit 2 the interface process is
// synchronised), then records of a kind byte (bit 0 from the interface
// process, else from the meeting), a 16-bit length and that many bytes of a
// serialised command.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/network/QuietSessionEnvironment.h"
#include "network/meeting/MeetingCommandReceiver.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/meeting/streams/CStreamManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "session/participants/CParticipant.h"

namespace
{

void CheckManager(const klnetwork::CPersistentParticipantManager& manager)
{
    for (const klhelper::ParticipantIdentifier& participant : manager.GetParticipantIdentifiers())
    {
        klfuzz::Require(manager.GetParticipant(participant).GetName().size() <= 50);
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
        while (input.Left() != 0)
        {
            const std::uint8_t kind = input.TakeByte();
            const std::uint16_t length = static_cast<std::uint16_t>(
                input.TakeByte() | (static_cast<std::uint16_t>(input.TakeByte()) << 8));
            const std::vector<std::uint8_t> bytes = input.TakeBytes(length);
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
