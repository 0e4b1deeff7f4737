// Meeting commands (class 6) on a network session: what the meeting-command
// sender puts on the transport-command sender, what the receiving path
// passes on to the persistent participant manager, and the transport-command
// sender's completion handlers and signals.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <boost/system/error_code.hpp>

#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/MeetingCommandSender.h"
#include "network/meeting/MeetingCommands.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/sessions/members/CCommandReceiver.h"
#include "network/sessions/members/CCommandSender.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "participants/CParticipant.h"
#include "tests/network/meeting/MeetingWorld.h"

namespace klnetwork
{
namespace meetingcommandstest
{
using namespace meetingcommand;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

// The administering session of a meeting whose transport-command sender
// records what it
// is handed (its pre-send signal) and which handlers it calls back.
struct CommandWorld
{
    CommandWorld()
    {
        const std::size_t own = world.AddSession();
        session = world.sessions[own];
        // This side administers the meeting, so that a participant the
        // router adds is taken at once.
        world.Join(own, 4, L"Host");
        session->setup->commandSender->GetPreSendSignal().connect(
            [this](const klhelper::CCommand& packet) { packets.push_back(packet); });
    }

    std::string SendMeetingCommand(BCommand command)
    {
        session->setup->meetingCommandSender->ReceivedCommand(command);
        if (packets.empty())
        {
            return "nothing sent";
        }
        BCommand sent;
        const auto length = static_cast<std::int32_t>(packets[0].GetLength());
        sent.Parse(packets[0].GetData(), length);
        const ParticipantIdentifier source =
            klhelper::DeserializeParticipantIdentifier(sent.GetParam(kParamSource));
        return "sent " + std::to_string(packets.size()) + " of type " +
               std::to_string(packets[0].GetCommandType()) + ", source " +
               (source == session->participantIdentifier ? std::string("own")
                                                         : std::to_string(source.ToInt64()));
    }

    std::string Receive(const klhelper::ByteArrayTuple& payload)
    {
        session->setup->commandReceiver->ReceiveCCommand(
            klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, payload.Data(), payload.Length()));
        return session->participantManager->HasParticipant(kGuest) ? "participant added"
                                                                   : "not passed on";
    }

    std::string SendTransport(bool consume)
    {
        if (consume)
        {
            session->setup->commandSender->GetFilterSignal().connect([](const klhelper::CCommand&)
                                                                     { return true; });
        }
        session->setup->commandSender->GetPostSendSignal().connect([this](const klhelper::CCommand&)
                                                                   { ++posted; });
        std::string calls;
        const auto record = [&calls](const char* which)
        {
            return [&calls, which](const boost::system::error_code& error)
            {
                calls += std::string(which) + " " + error.category().name() + " " +
                         std::to_string(error.value()) + "; ";
            };
        };
        session->setup->commandSender->SendCommand(
            klhelper::CCommand(klhelper::CMD_DATA_STREAM, nullptr, 0), record("sent"),
            record("acknowledged"), CCommandSender::kSessionPriority);
        return calls + "pre " + std::to_string(packets.size()) + ", post " + std::to_string(posted);
    }

    static BCommand GuestAdded()
    {
        BCommand added(kAddParticipant, kClass, nullptr);
        klhelper::CParticipant(kGuest, 2, L"Guest", std::nullopt, true, 2, {}, 0, "")
            .WriteToCommand(added);
        return added;
    }

    static constexpr ParticipantIdentifier kGuest{77, 1};
    kltest::MeetingWorld world;
    std::shared_ptr<KLSessionInformation> session;
    std::vector<klhelper::CCommand> packets;
    int posted = 0;
};

TEST(MeetingCommandsTest, EdgeCases)
{
    struct Case
    {
        const char* name;
        std::function<std::string(CommandWorld&)> run;
        std::string outcome;
    };
    const auto withSource = [](BCommand command)
    {
        command.AddParam(kParamSource,
                         klhelper::SerializeParticipantIdentifier(ParticipantIdentifier(5, 6)));
        return command;
    };
    const auto refused = [](std::uint8_t type)
    {
        return [type](CommandWorld& world)
        {
            world.session->setup->partnerCanMeetingCommands = false;
            return world.SendMeetingCommand(BCommand(type, kClass, nullptr));
        };
    };
    const auto received = [](std::function<void(BCommand&)> change, bool trailing)
    {
        return [change, trailing](CommandWorld& world)
        {
            BCommand added = CommandWorld::GuestAdded();
            change(added);
            klhelper::ByteArrayTuple bytes = added.Serialize();
            if (trailing)
            {
                klhelper::ByteArrayTuple longer =
                    klhelper::ByteArrayTuple::Allocate(bytes.Length() + 1);
                std::copy(bytes.Data(), bytes.Data() + bytes.Length(), longer.Data());
                longer.Data()[bytes.Length()] = 0;
                bytes = longer;
            }
            return world.Receive(bytes);
        };
    };
    const Case cases[] = {
        {"sent without parameter 1: the own participant",
         [](CommandWorld& world)
         { return world.SendMeetingCommand(BCommand(kSubscribeStream, kClass, nullptr)); },
         "sent 1 of type 57, source own"},
        {"sent with parameter 1: kept",
         [withSource](CommandWorld& world) {
             return world.SendMeetingCommand(
                 withSource(BCommand(kSubscribeStream, kClass, nullptr)));
         },
         "sent 1 of type 57, source " + std::to_string(ParticipantIdentifier(5, 6).ToInt64())},
        {"partner takes no meeting commands: register stream", refused(kRegisterStream),
         "nothing sent"},
        {"partner takes no meeting commands: add participant", refused(kAddParticipant),
         "nothing sent"},
        {"partner takes no meeting commands: role change", refused(kChangeRole), "nothing sent"},
        {"partner takes no meeting commands: manager update", refused(kManagerUpdate),
         "nothing sent"},
        {"partner takes no meeting commands: limited streams", refused(kLimitedStreams),
         "nothing sent"},
        {"received with error 0",
         received([](BCommand& c) { c.AddParamUInt(kParamResult, 0); }, false),
         "participant added"},
        {"received with error 5",
         received([](BCommand& c) { c.AddParamUInt(kParamResult, 5); }, false), "not passed on"},
        {"received without error parameter", received([](BCommand&) {}, false), "not passed on"},
        {"received record followed by a byte",
         received([](BCommand& c) { c.AddParamUInt(kParamResult, 0); }, true), "not passed on"},
        {"transport sender without transport session",
         [](CommandWorld& world) { return world.SendTransport(false); },
         "sent AsioLib 14; acknowledged AsioLib 14; pre 1, post 0"},
        {"transport sender whose filter takes the command",
         [](CommandWorld& world) { return world.SendTransport(true); },
         "sent system 0; acknowledged system 0; pre 1, post 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CommandWorld world;
        EXPECT_EQ(c.run(world), c.outcome);
    }
}

}  // namespace meetingcommandstest
}  // namespace klnetwork
