// A meeting this machine routes itself, fed from both sides before and
// after its start, while a router server asks for it and confirms it, with
// carrier switches that succeed, fail or never finish. Nothing may crash;
// every replay to the router is one begin and one end around participants,
// streams and subscriptions, sent with the routing session handed over; and
// once handed over the router is no longer active.
//
// Input: records of a kind byte and its data. Kind (low three bits):
// 0 a meeting command from the network, 1 one from this side, 2 a
// data-stream packet from the network (each with a 16-bit length and the
// payload), 3 MeetingCommitControl from the network with the state in the
// next byte, 4 start, 5 complete a pending carrier switch (next byte: bit 0
// its success), 6 stop holding. Bit 3 of the kind byte: the session is on
// UDP, so the next hand-over waits for a switch.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "network/meeting/CMeetingControl.h"
#include "network/meeting/CPseudoRouter.h"

namespace pseudohandoverfuzz
{

struct Router
{
    std::shared_ptr<klnetwork::CPseudoRouter> router;
    std::function<void(bool)> pendingSwitch;
    bool onUdp = false;
    // Inside a replay: after its begin, before its end.
    bool replaying = false;
};

klhelper::CCommand Commit(std::uint32_t state)
{
    klhelper::BCommand commit(7, 6, nullptr);
    commit.AddParamUInt(100, state);
    const auto bytes = commit.Serialize();
    return klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, bytes.Data(), bytes.Length());
}

}  // namespace pseudohandoverfuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    klfuzz::FuzzInput input(data, size);

    pseudohandoverfuzz::Router world;
    world.router = std::make_shared<klnetwork::CPseudoRouter>(
        3, [](const klhelper::CCommand&) {},
        [&world](const klhelper::CCommand& command, klnetwork::CPseudoRouter::Completion sent,
                 klnetwork::CPseudoRouter::Completion acknowledged)
        {
            const auto session = world.router->GetPseudoRoutingSession();
            if (command.GetCommandType() == klhelper::CMD_MEETING_CONTROL)
            {
                klhelper::BCommand record;
                record.Parse(command.GetData(), static_cast<std::int32_t>(command.GetLength()));
                // The replay is the only state transfer the router sends.
                if (record.GetCommandType() == 7 && record.GetParamUChar(5).second == 1)
                {
                    const std::uint32_t state = record.GetParamUInt(100).second;
                    Require(state == 2 || state == 3);
                    Require(world.replaying == (state == 3));
                    Require(session && session->GetMode() == klasiolib::ModeHandedOver);
                    world.replaying = state == 2;
                }
            }
            if (sent)
            {
                sent({});
            }
            if (acknowledged)
            {
                acknowledged({});
            }
        },
        klnetwork::CPseudoRouter::SessionEnder(), klnetwork::CPseudoRouter::ConnectionInfo(),
        [&world](std::function<void(bool)> switched)
        {
            if (!world.onUdp)
            {
                return false;
            }
            world.pendingSwitch = std::move(switched);
            return true;
        });

    while (input.Left() != 0)
    {
        const std::uint8_t kind = input.TakeByte();
        world.onUdp = (kind & 8) != 0;
        switch (kind & 7)
        {
            case 0:
            case 1:
            case 2:
            {
                const std::uint32_t length =
                    input.TakeByte() | (static_cast<std::uint32_t>(input.TakeByte()) << 8);
                const std::vector<std::uint8_t> payload = input.TakeBytes(length);
                const klhelper::CCommand command(
                    (kind & 7) == 2 ? klhelper::CMD_DATA_STREAM : klhelper::CMD_MEETING_CONTROL,
                    payload.data(), static_cast<std::uint32_t>(payload.size()));
                if ((kind & 7) == 1)
                {
                    world.router->SendFromLocal(command, {}, {});
                }
                else
                {
                    world.router->ReceiveFromRemote(command);
                }
                break;
            }
            case 3:
            {
                const std::uint32_t state = input.TakeByte();
                world.router->ReceiveFromRemote(pseudohandoverfuzz::Commit(state));
                const auto session = world.router->GetPseudoRoutingSession();
                if (state == 1 && session)
                {
                    Require(!world.router->IsActive());
                }
                break;
            }
            case 4:
                world.router->Start(5, 1 + (input.TakeByte() & 1));
                break;
            case 5:
                if (world.pendingSwitch)
                {
                    const auto switched = std::move(world.pendingSwitch);
                    world.pendingSwitch = nullptr;
                    switched((input.TakeByte() & 1) != 0);
                }
                break;
            default:
                world.router->StopHolding();
                break;
        }
        Require(!world.replaying);
    }
    world.router->Close();
    return 0;
}
