// The state a meeting this machine routes itself sends to a router server
// that takes it over: the meeting is fed from both sides, then the router
// asks for it, and every replay must tell the routing session's tables as
// they stand: one begin and one end around at most two participants (this
// side's and one remote one, at least one while there are any), then each
// registered stream once, followed by one subscription for each of its
// subscribers, naming that stream; every command of the replay is marked
// as a state transfer.
//
// Input: records of a kind byte and its data. Kind (low three bits): 0 a
// meeting command from the network, 1 one from this side (each with a
// 16-bit length and the payload), 2 start (next byte: the meeting kind), 3
// the router asks for the meeting, 4 MeetingCommitControl from the network
// with the state in the next byte.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "network/meeting/CMeetingControl.h"
#include "network/meeting/CPseudoRouter.h"
#include "transport/router/meeting/DataStreamRouter.h"

namespace streamsendfuzz
{

constexpr std::uint8_t kMeetingClass = 6;
constexpr std::uint8_t kTypeSubscribe = 3;
constexpr std::uint8_t kTypeAdd = 4;
constexpr std::uint8_t kTypeCommit = 7;

klhelper::CCommand Commit(std::uint32_t state)
{
    klhelper::BCommand commit(kTypeCommit, kMeetingClass, nullptr);
    commit.AddParamUInt(100, state);
    const auto bytes = commit.Serialize();
    return klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, bytes.Data(), bytes.Length());
}

// The replay of one request, as the router server receives it.
struct Replay
{
    bool recording = false;
    std::vector<klhelper::BCommand> commands;
};

// Checks one replay against the tables the routing session holds now.
void CheckReplay(const std::vector<klhelper::BCommand>& replay,
                 const std::shared_ptr<klnetwork::CPseudoRoutingSession>& session)
{
    using klfuzz::Require;
    if (!session)
    {
        Require(replay.empty());
        return;
    }
    std::size_t participantCount = 0;
    std::vector<klasiolib::CMeetingControl::RegisteredStream> streams;
    session->ReadTables(
        [&](const std::vector<std::shared_ptr<klasiolib::CParticipantRouter>>& participants,
            const std::vector<klasiolib::CMeetingControl::RegisteredStream>& registered)
        {
            participantCount = participants.size();
            streams = registered;
        });
    Require(replay.size() >= 2);
    for (const klhelper::BCommand& command : replay)
    {
        Require(command.GetParamUChar(5).second == 1);
    }
    Require(replay.front().GetCommandType() == kTypeCommit &&
            replay.front().GetParamUInt(100).second == 2);
    Require(replay.back().GetCommandType() == kTypeCommit &&
            replay.back().GetParamUInt(100).second == 3);
    // The participants come first; a stored registration follows them.
    std::size_t at = 1;
    std::size_t adds = 0;
    while (at + 1 < replay.size() && adds < std::min<std::size_t>(participantCount, 2) &&
           replay[at].GetCommandType() == kTypeAdd)
    {
        ++adds;
        ++at;
    }
    Require(adds <= participantCount && adds <= 2);
    Require(participantCount == 0 || adds >= 1);
    for (const auto& stream : streams)
    {
        Require(at + 1 < replay.size());
        ++at;  // the registration as stored, marked
        if (!stream.router)
        {
            continue;
        }
        const std::uint32_t id = stream.router->GetStreamID();
        for (std::size_t subscriber = 0; subscriber < stream.router->GetSubscriberIDs().size();
             ++subscriber)
        {
            Require(at + 1 < replay.size());
            const klhelper::BCommand& subscribe = replay[at++];
            Require(subscribe.GetCommandType() == kTypeSubscribe);
            Require(subscribe.GetParamUChar(100).second == 1);
            Require(subscribe.GetParamUInt(3).second == id);
        }
    }
    Require(at + 1 == replay.size());
}

}  // namespace streamsendfuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    namespace s = streamsendfuzz;
    klfuzz::FuzzInput input(data, size);

    s::Replay replay;
    const auto router = std::make_shared<klnetwork::CPseudoRouter>(
        4, [](const klhelper::CCommand&) {},
        [&replay](const klhelper::CCommand& command, klnetwork::CPseudoRouter::Completion sent,
                  klnetwork::CPseudoRouter::Completion acknowledged)
        {
            if (command.GetCommandType() == klhelper::CMD_MEETING_CONTROL)
            {
                klhelper::BCommand record;
                record.Parse(command.GetData(), static_cast<std::int32_t>(command.GetLength()));
                const bool transfer = record.GetParamUChar(5).second == 1;
                if (transfer && record.GetCommandType() == s::kTypeCommit &&
                    record.GetParamUInt(100).second == 2)
                {
                    klfuzz::Require(!replay.recording);
                    replay.recording = true;
                    replay.commands.clear();
                }
                if (replay.recording)
                {
                    replay.commands.push_back(record);
                }
                if (transfer && record.GetCommandType() == s::kTypeCommit &&
                    record.GetParamUInt(100).second == 3)
                {
                    replay.recording = false;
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
        });

    while (input.Left() != 0)
    {
        const std::uint8_t kind = input.TakeByte();
        switch (kind & 7)
        {
            case 0:
            case 1:
            {
                const std::uint32_t length =
                    input.TakeByte() | (static_cast<std::uint32_t>(input.TakeByte()) << 8);
                const std::vector<std::uint8_t> payload = input.TakeBytes(length);
                const klhelper::CCommand command(klhelper::CMD_MEETING_CONTROL, payload.data(),
                                                 static_cast<std::uint32_t>(payload.size()));
                if ((kind & 7) == 1)
                {
                    router->SendFromLocal(command, {}, {});
                }
                else
                {
                    router->ReceiveFromRemote(command);
                }
                break;
            }
            case 2:
                router->Start(5, input.TakeByte());
                break;
            case 3:
            {
                replay.commands.clear();
                router->ReceiveFromRemote(s::Commit(1));
                klfuzz::Require(!replay.recording);
                const auto session = router->GetPseudoRoutingSession();
                if (!replay.commands.empty() || session)
                {
                    s::CheckReplay(replay.commands, session);
                }
                break;
            }
            default:
                router->ReceiveFromRemote(s::Commit(input.TakeByte()));
                break;
        }
        klfuzz::Require(!replay.recording);
    }
    router->Close();
    return 0;
}
