// The meeting commands and data-stream packets that participants send to a
// meeting control this machine runs: joins, registrations, subscriptions,
// removals, role changes, forwarded commands and packets of any form, from
// four participants' sessions. Nothing may crash, and the tables stay
// consistent: every stream's source and every listed participant exists.
//
// Input: records of a sender byte (low two bits), a kind byte (low bit: a
// data-stream packet, else a meeting command), a 16-bit payload length and
// the payload.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "network/meeting/CPseudoRouter.h"
#include "network/meeting/CPseudoSender.h"
#include "transport/router/meeting/CParticipantRouter.h"
#include "transport/router/meeting/CPriorizedCommandFactory.h"
#include "transport/router/meeting/DataStreamRouter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    klfuzz::FuzzInput input(data, size);

    std::vector<std::shared_ptr<klnetwork::CPseudoSender>> senders;
    for (std::uint64_t n = 0; n < 4; ++n)
    {
        senders.push_back(
            std::make_shared<klnetwork::CPseudoSender>(n, L"fuzz", nullptr, nullptr, nullptr));
    }
    const auto control = std::make_shared<klnetwork::CPseudoRoutingSession>(
        klasiolib::ModeActive, 1, std::make_shared<klasiolib::CDirectStreamWriterFactory>(),
        std::make_shared<klasiolib::CDirectStreamReaderFactory>(),
        std::make_shared<klasiolib::CParticipantRouterFactory>(),
        std::make_shared<klasiolib::CPriorizedCommandFactory>(), 1, senders[0], senders[1]);
    control->SetPseudoRouted(true);

    while (input.Left() != 0)
    {
        const std::uint8_t from = input.TakeByte() & 3;
        const bool dataStream = (input.TakeByte() & 1) != 0;
        const std::uint32_t length =
            input.TakeByte() | (static_cast<std::uint32_t>(input.TakeByte()) << 8);
        const std::vector<std::uint8_t> payload = input.TakeBytes(length);
        const klhelper::CCommand command(
            dataStream ? klhelper::CMD_DATA_STREAM : klhelper::CMD_MEETING_CONTROL, payload.data(),
            static_cast<std::uint32_t>(payload.size()));
        if (dataStream)
        {
            control->CmdDataStream(command, senders[from], false, {}, {});
        }
        else
        {
            std::shared_ptr<klasiolib::IRemoteSender> forwarder;
            control->CmdMeetingControl(command, senders[from], &forwarder, false, {}, {});
        }
    }

    for (const auto& participant : control->GetParticipants())
    {
        Require(control->HasParticipant(participant->GetParticipantIdentifier()));
        for (const auto& stream : participant->GetSourceStreams())
        {
            Require(control->HasStream(stream->GetStreamID()));
        }
    }
    return 0;
}
