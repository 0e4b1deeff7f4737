// The meeting commands and data-stream packets that participants send to a
// meeting control this machine runs: joins, registrations, subscriptions,
// removals, role changes, forwarded commands and packets of any form, from
// four participants' sessions, some naming a participant of another session,
// and the router's hand-over states. Nothing may crash, the tables stay
// consistent (every stream's source and every listed participant exists),
// and outside the take-over of a meeting a command that speaks for another
// session's participant, or closes another's stream, changes nothing, as a
// packet that did not come through its stream's source routes nothing.
//
// Input: records of a sender byte (low two bits), a kind byte, a 16-bit
// payload length and the payload. Kind, low two bits: 0 the payload is a
// meeting command, 1 a data-stream packet, 2 a meeting command built from
// the payload's first bytes (type, the participant it names, a second one,
// a stream ID, flags), 3 the router's hand-over state in the payload's
// first byte.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "network/meeting/CPseudoRouter.h"
#include "network/meeting/CPseudoSender.h"
#include "transport/router/meeting/CParticipantRouter.h"
#include "transport/router/meeting/CPriorizedCommandFactory.h"
#include "transport/router/meeting/DataStreamRouter.h"

namespace
{

enum RecordKind : std::uint8_t
{
    kRawCommand = 0,
    kRawPacket = 1,
    kBuiltCommand = 2,
    kCommitState = 3,
};

klhelper::ParticipantIdentifier FuzzParticipant(std::uint8_t number)
{
    return klhelper::ParticipantIdentifier(100, 1U + (number & 3U));
}

void AddFuzzParticipant(klhelper::BCommand& command, std::uint8_t param, std::uint8_t number)
{
    command.AddParam(param, klhelper::SerializeParticipantIdentifier(FuzzParticipant(number)));
}

void AddFuzzFlag(klhelper::BCommand& command, std::uint8_t param, bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    command.AddParam(param, &byte, 1);
}

// A well-formed meeting command of the type the bytes name, so that the
// participants, streams and subscriptions it refers to exist often enough.
klhelper::BCommand BuildMeetingCommand(const std::vector<std::uint8_t>& bytes)
{
    const auto at = [&bytes](std::size_t index)
    { return index < bytes.size() ? bytes[index] : std::uint8_t{0}; };
    const std::uint8_t type = static_cast<std::uint8_t>(at(0) % 21);
    const std::uint8_t named = at(1);
    const std::uint8_t second = at(2);
    const std::uint8_t flags = at(4);
    klhelper::BCommand command(type, 6, nullptr);
    if ((named & 0x80) == 0)
    {
        AddFuzzParticipant(command, 1, named);
    }
    command.AddParamUInt(3, at(3));
    switch (type)
    {
        case 1:
            command.AddParamUInt(100, 2);
            AddFuzzFlag(command, 102, (flags & 1) != 0);
            AddFuzzFlag(command, 104, (flags & 2) != 0);
            AddFuzzParticipant(command, 2, second);
            break;
        case 3:
            AddFuzzFlag(command, 100, (flags & 1) != 0);
            if ((flags & 2) != 0)
            {
                AddFuzzParticipant(command, 2, second);
            }
            break;
        case 4:
            command.AddParamUInt(100, flags & 7U);
            command.AddParam(101, std::wstring(L"P") + std::to_wstring(named & 3U));
            break;
        case 5:
            if ((flags & 1) != 0)
            {
                AddFuzzParticipant(command, 101, second);
            }
            AddFuzzFlag(command, 100, (flags & 2) != 0);
            break;
        case 8:
            AddFuzzParticipant(command, 101, second);
            command.AddParamUInt(100, flags & 7U);
            break;
        default:
            if ((flags & 1) != 0)
            {
                command.AddParam(2, klhelper::SerializeParticipantIdentifier(
                                        klhelper::ParticipantIdentifier(-1)));
            }
            else
            {
                AddFuzzParticipant(command, 2, second);
            }
            break;
    }
    return command;
}

// The router's side of a hand-over: it asks for the meeting control (1),
// a replay of the meeting's configuration begins (2) and ends (3), and the
// router confirms (4).
class FuzzCommitHandler : public klasiolib::IStreamCommitHandler
{
public:
    explicit FuzzCommitHandler(klasiolib::CMeetingControl& control) : m_control(control) {}
    void StreamCommitted(const klhelper::BCommand& command,
                         const std::shared_ptr<klasiolib::IRemoteSender>&) override
    {
        switch (command.GetParamUInt(100).second)
        {
            case 1:
                m_control.SetMode(klasiolib::ModeHandedOver);
                break;
            case 2:
                m_control.SetMode(klasiolib::ModeAchieving);
                break;
            case 3:
                m_control.SetMode(klasiolib::ModeActive);
                break;
            default:
                break;
        }
    }
    void AddParticipantWhileAchieving(const klhelper::BCommand&) override {}

private:
    klasiolib::CMeetingControl& m_control;
};

// What a refused command must leave as it was.
struct TablesView
{
    std::vector<std::int64_t> participants;
    std::vector<std::uint32_t> roles;
    std::vector<std::size_t> subscriptions;
    std::vector<std::uint32_t> streams;

    bool operator==(const TablesView& other) const
    {
        return participants == other.participants && roles == other.roles &&
               subscriptions == other.subscriptions && streams == other.streams;
    }
};

TablesView ViewTables(klasiolib::CMeetingControl& control)
{
    TablesView view;
    for (const auto& participant : control.GetParticipants())
    {
        view.participants.push_back(participant->GetParticipantIdentifier().ToInt64());
        view.roles.push_back(participant->GetRoles());
        view.subscriptions.push_back(participant->GetSubscribedStreams().size());
        for (const auto& stream : participant->GetSourceStreams())
        {
            view.streams.push_back(stream->GetStreamID());
        }
    }
    return view;
}

// Outside the take-over, whether the command speaks for a participant of
// another session or closes a stream that is not its own.
bool ActsForAnother(klasiolib::CMeetingControl& control, const klhelper::BCommand& command,
                    const std::shared_ptr<klasiolib::IRemoteSender>& sender)
{
    const std::uint8_t type = command.GetCommandType();
    if (control.GetMode() == klasiolib::ModeAchieving ||
        (type != 1 && type != 2 && type != 3 && type != 5 && type != 8))
    {
        return false;
    }
    const auto named = klhelper::DeserializeParticipantIdentifier(command.GetParam(1));
    const auto router = control.FindParticipant(named);
    if (!router)
    {
        return false;
    }
    if (router->GetRemoteSession() != sender)
    {
        return true;
    }
    if (type != 2)
    {
        return false;
    }
    const auto stream = control.FindStream(command.GetParamUInt(3).second);
    return stream && stream->GetDescription().source.lock() != router;
}

}  // namespace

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
    control->SetCommitHandler(std::make_shared<FuzzCommitHandler>(*control));

    while (input.Left() != 0)
    {
        const std::uint8_t from = input.TakeByte() & 3;
        const auto kind = static_cast<RecordKind>(input.TakeByte() & 3);
        const std::uint32_t length =
            input.TakeByte() | (static_cast<std::uint32_t>(input.TakeByte()) << 8);
        const std::vector<std::uint8_t> payload = input.TakeBytes(length);
        if (kind == kRawPacket)
        {
            const klhelper::CCommand command(klhelper::CMD_DATA_STREAM, payload.data(),
                                             static_cast<std::uint32_t>(payload.size()));
            // A packet of a stream whose source is another session routes
            // nothing.
            std::shared_ptr<klasiolib::DataStreamRouter> stream;
            std::uint32_t routed = 0;
            if (payload.size() >= 12)
            {
                stream = control->FindStream(payload[8] | (payload[9] << 8) | (payload[10] << 16) |
                                             (static_cast<std::uint32_t>(payload[11]) << 24));
            }
            const bool forged =
                stream && control->GetMode() != klasiolib::ModeAchieving &&
                (!stream->GetDescription().source.lock() ||
                 stream->GetDescription().source.lock()->GetRemoteSession() != senders[from]);
            if (stream)
            {
                routed = stream->GetCounters().routedPackets;
            }
            control->CmdDataStream(command, senders[from], false, {}, {});
            if (forged)
            {
                Require(stream->GetCounters().routedPackets == routed);
            }
            continue;
        }
        klhelper::BCommand built;
        if (kind == kBuiltCommand)
        {
            built = BuildMeetingCommand(payload);
        }
        else if (kind == kCommitState)
        {
            built = klhelper::BCommand(7, 6, nullptr);
            built.AddParamUInt(100, payload.empty() ? 0 : payload[0]);
            built.AddParamUInt(4, 0);
            if (payload.size() > 1 && (payload[1] & 1) != 0)
            {
                AddFuzzFlag(built, 5, true);
            }
        }
        const klhelper::ByteArrayTuple bytes =
            kind == kRawCommand ? klfuzz::ToTuple(payload) : built.Serialize();
        const klhelper::CCommand command(klhelper::CMD_MEETING_CONTROL, bytes.Data(),
                                         bytes.Length());
        const bool refused =
            kind == kBuiltCommand && ActsForAnother(*control, built, senders[from]);
        const TablesView before = refused ? ViewTables(*control) : TablesView{};
        std::shared_ptr<klasiolib::IRemoteSender> forwarder;
        control->CmdMeetingControl(command, senders[from], &forwarder, false, {}, {});
        if (refused)
        {
            Require(ViewTables(*control) == before);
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
