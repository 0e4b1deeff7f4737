// The router's pending participants (meeting-authentication command 13) at
// the sessions of a meeting: through the session's command receiver to the
// pending-participants lists of every participant, and the admin PM's
// decision back to the router, byte for byte; malformed commands change
// nothing and send nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/sessions/members/IPCHandler.h"
#include "participants/CParticipant.h"
#include "participants/PendingParticipantsList.h"
#include "tests/network/meeting/MeetingWorld.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TestBytes.h"

namespace klnetwork
{
namespace pendingfromroutertest
{
using klclientbase::PendingParticipantsList;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using kltest::MeetingWorld;

constexpr std::uint32_t kOrganizer = 4;
constexpr std::uint32_t kSpectator = 2;
constexpr std::uint8_t kSubTypePending = 236;
// Its halves differ in every byte, so that the wire form shows their order.
constexpr ParticipantIdentifier kWaiting(0x01020304, 0x0A0B0C0D);

// Command 13 of class 8 as the router sends it: 100 action, 101 the
// participant, 102 its name, 103, 104 the account, 105 the picture record.
BCommand RouterPending(std::uint32_t action, const ParticipantIdentifier& participant,
                       const std::wstring& name)
{
    BCommand command(13, 8, nullptr);
    command.AddParamUInt(100, action);
    command.AddParam(101, klhelper::SerializeParticipantIdentifier(participant));
    command.AddParam(102, name);
    command.AddParamUInt(103, 0);
    command.AddParamUInt(104, 77);
    command.AddParam(105, PendingParticipantsList::EncodePictureURL("https://p/").AsTuple());
    return command;
}

// A meeting of two organizers, both joined: the admin PM (its interface
// process synchronised) and one that may admit too but is no admin PM.
struct Meeting
{
    Meeting()
    {
        admin = world.AddSession();
        guest = world.AddSession();
        world.Join(admin, kOrganizer | kSpectator, L"Alice");
        world.Join(guest, kOrganizer | kSpectator, L"Bob");
        world.Manager(admin).StartSynchronisations(2);
        world.router.ClearReceived();
    }

    // What the interface process of the session was told of pending
    // participants.
    std::vector<BCommand> PendingToInterface(std::size_t index) const
    {
        std::vector<BCommand> found;
        for (const auto& sent : world.ToProcesses(index, 6, 11))
        {
            if (sent.command.GetParamUChar(100).second == kSubTypePending)
            {
                found.push_back(sent.command);
            }
        }
        return found;
    }

    std::vector<BCommand> Waiting(std::size_t index)
    {
        return world.Manager(index).GetPendingParticipants().GetPendingAddCommands();
    }

    // A decision of the session's interface process, as its participant
    // manager sends it: a pending-participant change it made (state 1).
    void InterfaceDecides(std::size_t index, std::uint32_t action)
    {
        BCommand decision = PendingParticipantsList::BuildPendingParticipantCommand(
            action, kWaiting, L"", 0, 0, klhelper::ByteArray());
        world.sessions[index]->setup->ipcHandler->HandleIpcCommand(6, decision, 2);
    }

    MeetingWorld world;
    std::size_t admin = 0;
    std::size_t guest = 0;
};

TEST(PendingParticipantsFromRouterTest, ThePendingParticipantReachesEveryListAndTheDecisionGoesBack)
{
    struct Case
    {
        const char* name;
        std::uint32_t action;
        // Command 13 of class 8: 100 the action, 101 the participant, 254
        // the class, in ascending parameter number.
        const char* wire;
    };
    const Case cases[] = {
        {"admitted", 3,
         "0D 03 64 04 00 00 00 03 00 00 00 65 08 00 00 00 0D 0C 0B 0A 04 03 02 01 FE 01 00 00 00 "
         "08"},
        {"refused", 4,
         "0D 03 64 04 00 00 00 04 00 00 00 65 08 00 00 00 0D 0C 0B 0A 04 03 02 01 FE 01 00 00 00 "
         "08"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Meeting meeting;
        MeetingWorld& world = meeting.world;
        ASSERT_TRUE(world.Manager(meeting.admin).IsAdminPM());
        ASSERT_FALSE(world.Manager(meeting.guest).IsAdminPM());
        // Both organizers may admit: their lists report changes.
        ASSERT_TRUE(world.Manager(meeting.admin).GetPendingParticipants().IsEnabled());
        ASSERT_TRUE(world.Manager(meeting.guest).GetPendingParticipants().IsEnabled());

        world.router.SendAuthentication(meeting.admin, RouterPending(1, kWaiting, L"Carol"));
        const auto waiting = meeting.Waiting(meeting.admin);
        ASSERT_EQ(waiting.size(), 1U);
        EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(waiting[0].GetParam(201)), kWaiting);
        EXPECT_EQ(waiting[0].GetParamString(202).second, L"Carol");
        EXPECT_EQ(waiting[0].GetParamUInt(204).second, 77U);
        EXPECT_EQ(PendingParticipantsList::DecodePictureURL(waiting[0].GetParamByteArray(205)),
                  "https://p/");
        // The admin PM's interface hears of it, confirmed.
        const auto told = meeting.PendingToInterface(meeting.admin);
        ASSERT_EQ(told.size(), 1U);
        EXPECT_EQ(told[0].GetParamUInt(101).second, 3U);
        EXPECT_EQ(told[0].GetParamUInt(200).second, 1U);
        // The admin PM distributed it to the meeting: the guest holds it too.
        const auto distributed =
            world.router.ReceivedOfType(11, kSubTypePending, static_cast<int>(meeting.admin));
        ASSERT_EQ(distributed.size(), 1U);
        EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(distributed[0].GetParam(2)),
                  CPersistentParticipantManager::kAllParticipants);
        world.router.Pump();
        ASSERT_EQ(meeting.Waiting(meeting.guest).size(), 1U);
        // Nobody answered the router yet.
        EXPECT_TRUE(world.router.AuthenticationReceived().empty());

        meeting.InterfaceDecides(meeting.admin, c.action);
        const auto& answers = world.router.AuthenticationReceived();
        ASSERT_EQ(answers.size(), 1U);
        EXPECT_EQ(answers[0].from, meeting.admin);
        const kltest::Bytes wire = kltest::FromHex(c.wire);
        EXPECT_EQ(kltest::ToSpacedHex(answers[0].payload.data(), answers[0].payload.size()),
                  kltest::ToSpacedHex(wire.data(), wire.size()));
        // Decided: no longer waiting at either side once the decision is
        // distributed, and the other organizer, no admin PM, tells the
        // router nothing.
        world.router.Pump();
        EXPECT_TRUE(meeting.Waiting(meeting.admin).empty());
        EXPECT_TRUE(meeting.Waiting(meeting.guest).empty());
        EXPECT_EQ(world.router.AuthenticationReceived().size(), 1U);
    }
}

TEST(PendingParticipantsFromRouterTest, TheRoutersWithdrawalAndDecisionsOnNobodyAnswerNothing)
{
    Meeting meeting;
    MeetingWorld& world = meeting.world;
    world.router.SendAuthentication(meeting.admin, RouterPending(1, kWaiting, L"Carol"));
    ASSERT_EQ(meeting.Waiting(meeting.admin).size(), 1U);
    // The router withdraws the participant (it left before admission).
    world.router.SendAuthentication(meeting.admin, RouterPending(2, kWaiting, L""));
    world.router.Pump();
    EXPECT_TRUE(meeting.Waiting(meeting.admin).empty());
    EXPECT_TRUE(meeting.Waiting(meeting.guest).empty());
    // A decision on a participant that no longer waits goes nowhere.
    meeting.InterfaceDecides(meeting.admin, 3);
    EXPECT_TRUE(world.router.AuthenticationReceived().empty());
}

TEST(PendingParticipantsFromRouterTest, MalformedPendingParticipantsChangeNothingAndSendNothing)
{
    const auto serialized = [](const BCommand& command)
    {
        const klhelper::ByteArrayTuple bytes = command.Serialize();
        return std::vector<std::uint8_t>(bytes.Data(), bytes.Data() + bytes.Length());
    };
    const BCommand good = RouterPending(1, kWaiting, L"Carol");
    const auto with = [good](const std::function<void(BCommand&)>& change)
    {
        BCommand command = good;
        change(command);
        return command;
    };
    const std::uint8_t two[2] = {1, 0};
    const std::uint8_t one[1] = {1};
    const std::uint8_t half[4] = {4, 3, 2, 1};
    const std::uint8_t unterminated[4] = {'C', 0, 'a', 0};
    const std::uint8_t odd[3] = {'C', 0, 0};

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool twoParty;
        // The log line that says why; empty for the accepted command.
        const char* refusal;
    };
    const std::string noAction = "OnPendingParticipantFromRouter(): no 32-bit action, dropped";
    const std::string noParticipant =
        "OnPendingParticipantFromRouter(): no valid participant, dropped";
    const Case cases[] = {
        {"well formed: accepted", serialized(good), false, ""},
        {"no action", serialized(with([](BCommand& c) { c.RemoveParam(100); })), false,
         noAction.c_str()},
        {"a 16-bit action", serialized(with([&two](BCommand& c) { c.AddParam(100, two, 2); })),
         false, noAction.c_str()},
        {"action 0", serialized(with([](BCommand& c) { c.AddParamUInt(100, 0); })), false,
         noAction.c_str()},
        {"no participant", serialized(with([](BCommand& c) { c.RemoveParam(101); })), false,
         noParticipant.c_str()},
        {"a participant of 4 bytes",
         serialized(with([&half](BCommand& c) { c.AddParam(101, half, 4); })), false,
         noParticipant.c_str()},
        {"a participant whose low half is 0",
         serialized(with(
             [](BCommand& c)
             {
                 c.AddParam(101, klhelper::SerializeParticipantIdentifier(
                                     ParticipantIdentifier(0x01020304, 0)));
             })),
         false, noParticipant.c_str()},
        {"the all-participants identifier",
         serialized(with(
             [](BCommand& c)
             {
                 c.AddParam(101, klhelper::SerializeParticipantIdentifier(
                                     CPersistentParticipantManager::kAllParticipants));
             })),
         false, noParticipant.c_str()},
        {"an unterminated name",
         serialized(with([&unterminated](BCommand& c) { c.AddParam(102, unterminated, 4); })),
         false, "the name is no terminated UTF-16 text, dropped"},
        {"a name of odd length", serialized(with([&odd](BCommand& c) { c.AddParam(102, odd, 3); })),
         false, "the name is no terminated UTF-16 text, dropped"},
        {"an account of one byte",
         serialized(with([&one](BCommand& c) { c.AddParam(104, one, 1); })), false,
         "parameter 103 or 104 is not 32-bit, dropped"},
        {"cut short",
         [&]
         {
             auto bytes = serialized(good);
             bytes.resize(bytes.size() - 3);
             return bytes;
         }(),
         false, "ReceivedCmdMeetingAuthentication(): deserialize failed"},
        {"from the partner of a session without meeting routing", serialized(good), true,
         "OnPendingParticipantFromRouter(): session without meeting routing, dropped"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log;
        MeetingWorld world;
        const std::size_t own = world.AddSession();
        if (c.twoParty)
        {
            world.sessions[own]->setup->partnerCanMeetingCommands = false;
            world.Manager(own).InitLocalParticipants(
                world.sessions[own]->sessionID,
                klhelper::CParticipant(ParticipantIdentifier(4242, 7), 3, L"Partner", std::nullopt,
                                       true, 2, {}, 0, ""));
        }
        else
        {
            world.Join(own, kOrganizer | kSpectator, L"Alice");
        }
        ASSERT_TRUE(world.Manager(own).IsAdminPM());
        world.Manager(own).StartSynchronisations(2);
        world.router.ClearReceived();

        world.router.SendAuthenticationPayload(own, c.payload);
        const bool accepted = std::string(c.refusal).empty();
        EXPECT_EQ(world.Manager(own).GetPendingParticipants().GetPendingAddCommands().size(),
                  accepted ? 1U : 0U);
        EXPECT_EQ(world.router.ReceivedOfType(11, kSubTypePending).size(), accepted ? 1U : 0U);
        std::size_t toInterface = 0;
        for (const auto& sent : world.ToProcesses(own, 6, 11))
        {
            toInterface += sent.command.GetParamUChar(100).second == kSubTypePending ? 1 : 0;
        }
        EXPECT_EQ(toInterface, accepted ? 1U : 0U);
        EXPECT_TRUE(world.router.AuthenticationReceived().empty());
        if (!accepted)
        {
            EXPECT_EQ(log.CountContaining(c.refusal), 1U) << log.Text();
        }
    }
}

}  // namespace pendingfromroutertest
}  // namespace klnetwork
