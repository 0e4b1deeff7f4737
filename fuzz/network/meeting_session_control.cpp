// A meeting session's router password challenge and its direction control
// under commands of the router, the partner and the local processes: each
// record is a kind byte, a little-endian length and a command record.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/network/QuietSessionEnvironment.h"
#include "network/meeting/DirectionControl.h"
#include "network/meeting/MeetingRouterAuthentication.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/KLCommandReceiver.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"

// Runs one session through its whole life: it is created, set up, fed the records in input order
// and dropped before the registry shuts down. State left by one record stays in place for the
// next, so a sequence of commands can reach what a single one cannot.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::InstallQuietSessionEnvironment();
    klfuzz::FuzzInput input(data, size);
    // The remainder keeps the mode within 0 to 11; a byte of 14 gives mode 2.
    const std::uint8_t connectionMode = input.TakeByte() % 12;

    auto& registry = klnetwork::KLSessionInformationManager::GetInstance();
    {
        const auto session = registry.CreateSession(0);
        session->osSession = 601;
        session->interfaceTarget = 2;
        session->connectionMode = connectionMode;
        klnetwork::SessionSetup& setup = *session->setup;
        klnetwork::DirectionControl& direction = *setup.directionControl;
        // The session's fields are set before this call, and no record reaches the direction
        // control until it has been made.
        direction.OnSessionCreated();
        while (input.Left() != 0)
        {
            const std::uint8_t kind = input.TakeByte();
            const std::uint16_t length = static_cast<std::uint16_t>(
                input.TakeByte() | (static_cast<std::uint16_t>(input.TakeByte()) << 8));
            const std::vector<std::uint8_t> bytes = input.TakeBytes(length);
            klhelper::BCommand command;
            const auto consumed =
                command.Parse(bytes.data(), static_cast<std::int32_t>(bytes.size()));
            // A command must fill its record exactly; an empty parse or trailing bytes skip it.
            // The record's bytes are already taken, so the loop goes on with the following record.
            if (consumed == 0 || consumed != static_cast<std::int32_t>(bytes.size()))
            {
                continue;
            }
            // The remainder picks the receiver while the high bit stays readable in the kind: 4
            // and 130 both reach case 4, the first with source 2, the second with source 4.
            switch (kind % 7)
            {
                case 0:
                    setup.meetingRouterAuthentication->Received_RouterAuthentication(command);
                    break;
                case 1:
                    setup.meetingRouterAuthentication->Received_PasswordFromInterface(command);
                    break;
                case 2:
                    setup.klCommandReceiver->ReceivedCommand(command);
                    break;
                case 3:
                    direction.FilterOutgoingSessionCommand(command);
                    break;
                case 4:
                    // The kind's high bit: from the desktop process, else
                    // from the interface.
                    direction.Process_SessionChangeMode(command, (kind & 0x80) != 0 ? 4 : 2);
                    break;
                case 5:
                    direction.Process_SessionDirectionChange(command);
                    break;
                // Only remainder 6 arrives here, for example from kind 6 or 13.
                default:
                    direction.FilterIncomingMeetingCommand(command);
                    break;
            }
        }
    }
    // The registry is reached through a shared instance that outlives this call, so it is shut
    // down after each input, once the block above has released its own hold on the session.
    registry.Shutdown();
    return 0;
}
