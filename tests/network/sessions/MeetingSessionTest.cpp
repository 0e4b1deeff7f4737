// Meeting sessions from the connect command: the own key first, the
// password hash as python's hashlib computes it, the connection guard's
// refusals, and the router-mediated and local forms at the router.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "core/bytes/ValueSerialization.h"
#include "core/identity/SessionIdentifier.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/guard/CConnectionGuard.h"
#include "network/sessions/outgoing/CCreateOutgoingGatewaySession.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "participants/CParticipant.h"
#include "tests/network/sessions/OutgoingSessionWorld.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"

namespace klnetwork
{
namespace meetingsessiontest
{
using kltest::WaitUntil;

constexpr std::uint32_t kMeetingNumber = 234567891;

std::shared_ptr<klhelper::BCommand> Join(const std::wstring& meeting)
{
    auto command = std::make_shared<klhelper::BCommand>(2, 2, nullptr);
    command->AddParamUInt(255, 8001);
    command->AddParamUInt(13, 9);
    command->AddParam(1, meeting);
    return command;
}

// The meeting answer: router, no time limit, flag byte 1, the connection
// number, the meeting, and last whether a router mediates.
std::string MeetingAnswer(bool routerMediated)
{
    return std::string("CONNECT@127.0.0.1_0_1_4660_m234567891_0_0_0_0_0_s_0_") +
           (routerMediated ? "1" : "0");
}

TEST(MeetingSessionTest, WithoutTheOwnKeyTheAnswerIsKeyErrorAlone)
{
    kltest::OutgoingSessionWorld world;
    world.ownKeyAvailable = false;
    const auto connector = world.Interface();
    CCreateOutgoingGatewaySession::Create(Join(L"m234-567-891"), connector);
    const klhelper::BCommand answer = world.AnswerOf(*connector);
    EXPECT_EQ(answer.GetParamString(8).second, L"KeyError");
    EXPECT_EQ(answer.GetParamUInt(250).second, 8001U);
    EXPECT_FALSE(answer.HasParam(10));
    EXPECT_FALSE(answer.HasParam(24));
    EXPECT_TRUE(world.master.GetRequests().empty());
}

TEST(MeetingSessionTest, APasswordSendsASaltAndItsHashWithoutTheAccount)
{
    kltest::OutgoingSessionWorld world;
    world.master.SetAnswers("ConnectToMeeting", {{0, "NOROUTE_CLOSED", {}}});
    std::vector<std::string> salts;
    for (int join = 0; join < 2; ++join)
    {
        const auto connector = world.Interface();
        const auto command = Join(L"m234-567-891");
        command->AddParamUInt(16, 1);
        command->AddParamUInt(17, 3131);
        command->AddParam(19, std::wstring(L"s\u00e9cret"));
        CCreateOutgoingGatewaySession::Create(command, connector);
        EXPECT_EQ(world.AnswerOf(*connector).GetParamString(8).second, L"CLOSED");
        ASSERT_EQ(world.master.GetRequests("ConnectToMeeting").size(), join + 1U);
        const auto request = world.master.GetRequests("ConnectToMeeting").back();
        EXPECT_EQ(request.Parameter("meetingid"), "m234-567-891");
        EXPECT_EQ(request.Parameter("flags"), "1");
        EXPECT_FALSE(request.Has("accountid"));
        EXPECT_FALSE(request.Has("accountsessionsecret"));
        ASSERT_TRUE(request.Has("salt"));
        ASSERT_EQ(request.binary.size(), 20U);
        salts.push_back(request.Parameter("salt"));
        if (!kltest::PythonAvailable())
        {
            continue;
        }
        const auto expected = kltest::RunPython(
            "import hashlib,struct,sys\n"
            "salt=hashlib.sha1(struct.pack('<I',int(sys.argv[1]))).digest()\n"
            "print(hashlib.pbkdf2_hmac('sha1','s\\u00e9cret'.encode('utf-16-le'),salt,1000,"
            "20).hex())",
            {salts.back()});
        ASSERT_TRUE(expected.has_value());
        std::string hex;
        for (const std::uint8_t byte : request.binary)
        {
            static const char kDigits[] = "0123456789abcdef";
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 0xF];
        }
        EXPECT_EQ(hex + "\n", *expected);
    }
    // A salt of its own for every join.
    EXPECT_NE(salts[0], salts[1]);
}

TEST(MeetingSessionTest, TheGuardsRefusalsBecomeTheirAnswers)
{
    struct Case
    {
        const char* name;
        std::wstring meeting;
        bool videoCall;
        // What the OS session holds already.
        std::function<void(CConnectionGuard&, GuardTicket&)> before;
        std::wstring result;
    };
    const auto other = klhelper::MeetingIdentifier(L"m987-654-321");
    const Case cases[] = {
        {"hosting while remote-controlled", klhelper::MeetingIdentifier::kNewMeetingText, false,
         [](CConnectionGuard& guard, GuardTicket& ticket)
         { guard.RegisterIncomingRemoteControl(501, ticket); },
         L"ConnectForbidden"},
        {"joined already", L"m234-567-891", false,
         [](CConnectionGuard& guard, GuardTicket& ticket)
         { guard.TryJoinMeeting(501, klhelper::MeetingIdentifier(L"m234-567-891"), ticket); },
         L"ConnectAlreadyJoined"},
        // In a video call the hosting and joining rules are not asked.
        {"second video call", klhelper::MeetingIdentifier::kNewMeetingText, true,
         [other](CConnectionGuard& guard, GuardTicket& ticket)
         { guard.TryJoinVideoCall(501, other, ticket); },
         L"VideoChatAlreadyRunning"},
        {"second video call, joined", L"m234-567-891", true,
         [other](CConnectionGuard& guard, GuardTicket& ticket)
         { guard.TryJoinVideoCall(501, other, ticket); },
         L"VideoChatAlreadyRunning"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::OutgoingSessionWorld world;
        const auto guard = CConnectionGuard::GetInstance();
        GuardTicket held;
        c.before(*guard, held);
        const auto connector = world.Interface();
        const auto command = Join(c.meeting);
        if (c.videoCall)
        {
            const bool on = true;
            command->AddParam(29, &on, 1);
        }
        CCreateOutgoingGatewaySession::Create(command, connector);
        EXPECT_EQ(world.AnswerOf(*connector).GetParamString(8).second, c.result);
        EXPECT_TRUE(world.master.GetRequests().empty());
        guard->Release(501, held);
    }
}

TEST(MeetingSessionTest, ARouterMediatedMeetingSendsKind3AndTheSessionModeALocalOneKind2)
{
    for (const bool routed : {true, false})
    {
        SCOPED_TRACE(routed ? "router" : "local");
        kltest::OutgoingSessionWorld world;
        world.master.SetAnswers("ConnectToMeeting", {{0, MeetingAnswer(routed), {}}});
        const auto connector = world.Interface();
        const auto command = Join(L"m234-567-891");
        command->AddParamUInt(17, 3131);
        CCreateOutgoingGatewaySession::Create(command, connector);
        const klhelper::BCommand answer = world.AnswerOf(*connector);
        EXPECT_EQ(answer.GetParamString(8).second, L"Success");
        EXPECT_EQ(answer.GetParamString(15).second, L"m234-567-891");
        EXPECT_EQ(answer.GetParamUInt(24).second, 4660U);
        const auto request = world.master.GetRequests("ConnectToMeeting").at(0);
        EXPECT_EQ(request.Parameter("accountid"), "3131");
        EXPECT_FALSE(request.Has("salt"));

        ASSERT_TRUE(WaitUntil(
            [&]
            { return !world.router.GetRoutingCommands(klhelper::CMD_REQUESTCONNECT).empty(); }));
        const auto connect = world.router.GetRoutingCommands(klhelper::CMD_REQUESTCONNECT)[0];
        EXPECT_EQ(klhelper::ReadLE32(connect.payload.data() + 4), kMeetingNumber);
        EXPECT_EQ(connect.payload[43], routed ? 3 : 2);
        EXPECT_EQ(klhelper::ReadLE32(connect.payload.data() + 44), 4660U);
        if (routed)
        {
            EXPECT_TRUE(WaitUntil(
                [&]
                { return !world.router.GetRoutingCommands(klhelper::CMD_SESSIONMODE).empty(); }));
        }
        // The meeting status reached the interface: 2 through a router, 1
        // through the local pseudo router.
        ASSERT_TRUE(WaitUntil([&] { return !world.environment.SentOfType(2, 18).empty(); }));
        EXPECT_EQ(world.environment.SentOfType(2, 18)[0].command.GetParamUInt(1).second,
                  routed ? 2U : 1U);
        if (!routed)
        {
            EXPECT_TRUE(world.router.GetRoutingCommands(klhelper::CMD_SESSIONMODE).empty());
        }
    }
}

TEST(MeetingSessionTest,
     TheRoutersPendingParticipantReachesTheSessionsManagerAndTheDecisionTheRouter)
{
    kltest::OutgoingSessionWorld world;
    world.master.SetAnswers("ConnectToMeeting", {{0, MeetingAnswer(true), {}}});
    const auto connector = world.Interface();
    CCreateOutgoingGatewaySession::Create(Join(L"m234-567-891"), connector);
    ASSERT_EQ(world.AnswerOf(*connector).GetParamString(8).second, L"Success");
    ASSERT_TRUE(WaitUntil(
        [&] { return !world.router.GetRoutingCommands(klhelper::CMD_SESSIONMODE).empty(); }));
    const auto sessions = KLSessionInformationManager::GetInstance().GetSessions(-1);
    ASSERT_EQ(sessions.size(), 1U);
    ASSERT_TRUE(sessions[0]->participantManager);
    CPersistentParticipantManager& manager = *sessions[0]->participantManager;

    // What the meeting login and the join give the session: its own
    // participant, an organizer, and with it the admin PM.
    // Both on the session's strand, where its commands are handled.
    const auto transport = sessions[0]->transportSession.lock();
    ASSERT_TRUE(transport);
    const auto onSessionStrand = [&transport](std::function<void()> work)
    {
        const auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        transport->Post(
            [work = std::move(work), done]
            {
                work();
                done->set_value();
            });
        ASSERT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    };
    const klhelper::ParticipantIdentifier own(4242, sessions[0]->sessionID);
    onSessionStrand(
        [&]
        {
            manager.SetMyParticipantIdentifier(own);
            klhelper::BCommand joined(4, 6, nullptr);
            klhelper::CParticipant(own, 6, L"Host", std::nullopt, true, 2, {}, 0, "")
                .WriteToCommand(joined);
            manager.AddParticipant(joined);
        });
    ASSERT_TRUE(manager.IsAdminPM());

    // The router's pending participant, over the router carrier.
    const klhelper::ParticipantIdentifier waiting(0x01020304, 0x0A0B0C0D);
    klhelper::BCommand pending(13, 8, nullptr);
    pending.AddParamUInt(100, 1);
    pending.AddParam(101, klhelper::SerializeParticipantIdentifier(waiting));
    pending.AddParam(102, std::wstring(L"Carol"));
    const klhelper::ByteArrayTuple bytes = pending.Serialize();
    ASSERT_TRUE(world.router.SendAsPartner(
        klhelper::CCommand(klhelper::CMD_MEETING_AUTHENTICATION, bytes.Data(), bytes.Length())));
    ASSERT_TRUE(WaitUntil(
        [&] { return manager.GetPendingParticipants().GetPendingAddCommands().size() == 1; }));

    // Admitted here: the router hears command 13 with the action and the
    // participant.
    onSessionStrand([&] { manager.AcceptPendingParticipant(waiting); });
    const auto decisions = [&world]
    {
        std::vector<std::vector<std::uint8_t>> found;
        for (const auto& command :
             world.router.GetRoutingCommands(klhelper::CMD_MEETING_AUTHENTICATION))
        {
            if (!command.payload.empty() && command.payload[0] == 13)
            {
                found.push_back(command.payload);
            }
        }
        return found;
    };
    ASSERT_TRUE(WaitUntil([&] { return !decisions().empty(); }));
    EXPECT_EQ(
        decisions(),
        (std::vector<std::vector<std::uint8_t>>{kltest::FromHex(
            "0D 03 64 04 00 00 00 03 00 00 00 65 08 00 00 00 0D 0C 0B 0A 04 03 02 01 FE 01 00 "
            "00 00 08")}));
}

}  // namespace meetingsessiontest
}  // namespace klnetwork
