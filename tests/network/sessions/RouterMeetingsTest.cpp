// Meetings at the loopback router: the product's own meeting sessions host
// and join through the loopback master, the router admits them (with its
// password challenge) and its meeting control routes the meeting among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "core/identity/SessionIdentifier.h"
#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/MeetingCommandSender.h"
#include "network/meeting/MeetingRouterAuthentication.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/members/PseudoRoutableCmdHandler.h"
#include "network/sessions/outgoing/CCreateOutgoingGatewaySession.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "tests/network/sessions/OutgoingSessionWorld.h"
#include "tests/support/Polling.h"
#include "tests/support/transport/MasterMeetingsFixture.h"
#include "tests/support/transport/RouterFixture.h"
#include "tests/support/transport/RouterMeetingsFixture.h"

namespace klnetwork
{
namespace routermeetingstest
{
using kltest::WaitUntil;

// The master and the router of one meeting world, hosting meetings.
struct MeetingServers
{
    kltest::OutgoingSessionWorld world;
    kltest::MasterMeetingsFixture master{"127.0.0.1"};
    std::shared_ptr<kltest::RouterMeetingsFixture> router =
        std::make_shared<kltest::RouterMeetingsFixture>();

    MeetingServers()
    {
        master.Install(world.master);
        world.router.HostMeetings(router);
    }
    ~MeetingServers()
    {
        kltest::MasterMeetingsFixture::Uninstall(world.master);
        world.router.HostMeetings(nullptr);
    }

    // One participant, in an OS session of its own (the connection guard
    // admits one meeting per OS session): its connect answer's result and
    // meeting.
    std::pair<std::wstring, std::wstring> Connect(int osSession, const std::wstring& meeting,
                                                  const std::wstring& name,
                                                  const std::wstring* password = nullptr)
    {
        auto command = std::make_shared<klhelper::BCommand>(2, 2, nullptr);
        command->AddParamUInt(255, 8001);
        command->AddParamUInt(13, 9);
        command->AddParam(1, meeting);
        command->AddParam(14, name);
        command->AddParam(22, name);
        if (password)
        {
            command->AddParamUInt(16, 1);
            command->AddParam(19, *password);
        }
        const auto connector = kltest::RecordingConnector::Make(
            static_cast<std::int32_t>(kltest::OutgoingSessionWorld::kOwnID), osSession);
        CCreateOutgoingGatewaySession::Create(command, connector);
        const klhelper::BCommand answer = world.AnswerOf(*connector);
        return {answer.GetParamString(8).second, answer.GetParamString(15).second};
    }
};

// The meeting sessions of the process by OS session.
std::shared_ptr<KLSessionInformation> SessionOf(int osSession)
{
    const auto sessions = KLSessionInformationManager::GetInstance().GetSessions(osSession);
    return sessions.empty() ? nullptr : sessions.front();
}

// The names the session's participant manager lists (empty without one).
std::set<std::wstring> NamesAt(int osSession, const std::vector<int>& osSessions)
{
    std::set<std::wstring> names;
    const auto session = SessionOf(osSession);
    if (!session || !session->participantManager)
    {
        return names;
    }
    for (const int other : osSessions)
    {
        const auto participant = SessionOf(other);
        if (participant &&
            session->participantManager->HasParticipant(participant->participantIdentifier))
        {
            names.insert(
                session->participantManager->GetParticipant(participant->participantIdentifier)
                    .GetName());
        }
    }
    return names;
}

TEST(RouterMeetingsTest,
     AHostAndTwoJoinersListEachOtherAForgeryIsRefusedALeaveAndTheEndReachTheOthers)
{
    MeetingServers servers;
    const auto hosted = servers.Connect(501, klhelper::MeetingIdentifier::kNewMeetingText, L"Ann");
    ASSERT_EQ(hosted.first, L"Success");
    ASSERT_EQ(servers.Connect(502, hosted.second, L"Bob").first, L"Success");
    ASSERT_EQ(servers.Connect(503, hosted.second, L"Cy").first, L"Success");
    const std::vector<int> all = {501, 502, 503};
    const std::set<std::wstring> everyone = {L"Ann", L"Bob", L"Cy"};
    for (const int at : all)
    {
        SCOPED_TRACE(at);
        EXPECT_TRUE(WaitUntil([&] { return NamesAt(at, all) == everyone; }));
    }
    const auto meetings = servers.router->GetMeetings();
    ASSERT_EQ(meetings.size(), 1U);
    EXPECT_EQ(meetings[0].participants.size(), 3U);
    // The servers' `meeting` answer: the meeting, then its participants in
    // identifier order (the session IDs', so any order of names here).
    const std::string number = std::to_string(meetings[0].number);
    auto lines = servers.router->DescribeMeetings();
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0], "meeting " + number + " participants=3");
    std::sort(lines.begin() + 1, lines.end());
    EXPECT_EQ(lines[1], "participant " + number + " Ann 5");
    EXPECT_EQ(lines[2], "participant " + number + " Bob 2");
    EXPECT_EQ(lines[3], "participant " + number + " Cy 2");

    // B, through its own session, removes A: the router's meeting control
    // refuses a command for another participant's session. B then leaves,
    // and A and C list each other alone.
    const auto ann = SessionOf(501)->participantIdentifier;
    klhelper::BCommand forged(5, 6, nullptr);
    forged.AddParam(1, klhelper::SerializeParticipantIdentifier(ann));
    SessionOf(502)->setup->meetingCommandSender->ReceivedCommand(forged);
    SessionOf(502)->sessionControl->CloseSession(0);
    const std::set<std::wstring> stayed = {L"Ann", L"Cy"};
    for (const int at : {501, 503})
    {
        SCOPED_TRACE(at);
        EXPECT_TRUE(WaitUntil([&] { return NamesAt(at, {501, 503}) == stayed; }));
    }
    // The router's meeting keeps A.
    const auto namesAtRouter = [&]
    {
        std::set<std::wstring> names;
        for (const auto& meeting : servers.router->GetMeetings())
        {
            for (const auto& participant : meeting.participants)
            {
                names.insert(participant.name);
            }
        }
        return names;
    };
    ASSERT_TRUE(WaitUntil([&] { return namesAtRouter() == stayed; }));

    // A, the host, ends the meeting: C's session ends and the router
    // forgets the meeting.
    const auto host = SessionOf(501);
    const auto joiner = SessionOf(503);
    ASSERT_TRUE(host && joiner);
    const std::uint32_t cy = joiner->sessionID;
    klhelper::BCommand end(5, 6, nullptr);
    const std::uint8_t yes = 1;
    end.AddParam(100, &yes, 1);
    host->setup->meetingCommandSender->ReceivedCommand(end);
    EXPECT_TRUE(WaitUntil([&] { return servers.world.SessionEnded(cy); }));
    EXPECT_TRUE(WaitUntil([&] { return servers.router->GetMeetings().empty(); }));
}

// A meeting with a password: the master checks the join's hash, the
// router challenges every participant for a proof bound to its machine and
// the challenge (checked here with OpenSSL's PBKDF2), and a proof from the
// right password admits it.
TEST(RouterMeetingsTest, TheRouterAdmitsAPasswordMeetingsParticipantsOnTheirProof)
{
    MeetingServers servers;
    const std::wstring password = L"s\u00e9cret";
    servers.master.SetPasswordOfNewMeetings(password);
    servers.router->SetPasswordSource([password](std::uint32_t) { return password; });
    const auto hosted =
        servers.Connect(501, klhelper::MeetingIdentifier::kNewMeetingText, L"Ann", &password);
    ASSERT_EQ(hosted.first, L"Success");
    ASSERT_EQ(servers.Connect(502, hosted.second, L"Bob", &password).first, L"Success");
    const std::set<std::wstring> both = {L"Ann", L"Bob"};
    for (const int at : {501, 502})
    {
        SCOPED_TRACE(at);
        EXPECT_TRUE(WaitUntil([&] { return NamesAt(at, {501, 502}) == both; }));
    }
    // Each was challenged once: its first proof was right.
    EXPECT_EQ(SessionOf(502)->setup->meetingRouterAuthentication->GetAttempts(), 1);
    servers.router->SetPasswordSource(nullptr);
}

// The meeting commands of one routing session's sender as the router
// heard them: type and parameter 100 of each class-6 record.
std::vector<std::pair<int, std::uint32_t>> MeetingCommandsSince(const kltest::RouterFixture& router,
                                                                std::size_t from)
{
    std::vector<std::pair<int, std::uint32_t>> heard;
    const auto all = router.GetRoutingCommands(klhelper::CMD_MEETING_CONTROL);
    for (std::size_t at = from; at < all.size(); ++at)
    {
        klhelper::BCommand record;
        record.Parse(all[at].payload.data(), static_cast<std::int32_t>(all[at].payload.size()));
        heard.emplace_back(record.GetCommandType(), record.GetParamUInt(100).second);
    }
    return heard;
}

klhelper::CCommand ParticipantRecord(const klhelper::ParticipantIdentifier& who,
                                     const std::wstring& name)
{
    klhelper::BCommand record(4, 6, nullptr);
    record.AddParam(1, klhelper::SerializeParticipantIdentifier(who));
    record.AddParamUInt(100, 5);
    record.AddParam(101, name);
    const auto bytes = record.Serialize();
    return klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, bytes.Data(), bytes.Length());
}

// A two-party meeting runs on its host's pseudo router until the router
// asks for it (state 1): the host replays it between a commit begin and end
// over its router carrier, the router takes it over and confirms (state 4),
// and from then on the host's own router stands down and its meeting
// commands reach the router's meeting control.
TEST(RouterMeetingsTest, ATwoPartyMeetingIsHandedOverToTheRouter)
{
    MeetingServers servers;
    servers.master.SetTwoParty(true);
    const auto hosted = servers.Connect(501, klhelper::MeetingIdentifier::kNewMeetingText, L"Ann");
    ASSERT_EQ(hosted.first, L"Success");
    ASSERT_EQ(servers.Connect(502, hosted.second, L"Bob").first, L"Success");
    const auto host = SessionOf(501);
    ASSERT_TRUE(host);
    PseudoRoutableCmdHandler& handler = *host->setup->pseudoRoutableCmdHandler;
    // The host's meeting with its own participant, on its pseudo router.
    handler.StartPseudoRouter();
    const klhelper::ParticipantIdentifier ann(77, 1);
    handler.SendCCommand(ParticipantRecord(ann, L"Ann"), nullptr, nullptr);
    // And a stream of its own, which the pseudo router numbers 1.
    klhelper::BCommand stream(1, 6, nullptr);
    stream.AddParam(1, klhelper::SerializeParticipantIdentifier(ann));
    stream.AddParamUInt(100, 2);
    const auto streamBytes = stream.Serialize();
    handler.SendCCommand(
        klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, streamBytes.Data(), streamBytes.Length()),
        nullptr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return handler.IsPseudoRouterActive(); }));
    ASSERT_EQ(servers.router->GetMeetings().size(), 1U);
    EXPECT_FALSE(servers.router->GetMeetings()[0].routed);
    EXPECT_EQ(servers.router->DescribeMeetings()[0],
              "meeting " + std::to_string(servers.router->GetMeetings()[0].number) +
                  " participants=0 two-party");
    const std::size_t before =
        servers.world.router.GetRoutingCommands(klhelper::CMD_MEETING_CONTROL).size();

    ASSERT_TRUE(servers.router->TakeOver(servers.router->GetMeetings()[0].number));
    EXPECT_TRUE(WaitUntil([&] { return !handler.IsPseudoRouterActive(); }));
    // Begin, the host's participant, its stream (type 2 in parameter 100),
    // end.
    const std::vector<std::pair<int, std::uint32_t>> replay = {{7, 2}, {4, 5}, {1, 2}, {7, 3}};
    EXPECT_TRUE(
        WaitUntil([&] { return MeetingCommandsSince(servers.world.router, before) == replay; }));
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            const auto meetings = servers.router->GetMeetings();
            return meetings.size() == 1 && meetings[0].routed &&
                   meetings[0].participants.size() == 1;
        }));
    EXPECT_EQ(servers.router->GetMeetings()[0].participants[0].name, L"Ann");
    // The router holds the stream under the host's ID, from its source (the
    // control takes it on its own strand, after the participant).
    const std::vector<std::pair<std::uint32_t, std::int64_t>> streams = {{1, ann.ToInt64()}};
    EXPECT_TRUE(WaitUntil([&] { return servers.router->GetMeetings()[0].streams == streams; }))
        << servers.router->GetMeetings()[0].streams.size();

    // Straight to the router now: a second record through the host's
    // session joins the router's meeting.
    handler.SendCCommand(ParticipantRecord(klhelper::ParticipantIdentifier(77, 2), L"Guest"),
                         nullptr, nullptr);
    EXPECT_TRUE(
        WaitUntil([&] { return servers.router->GetMeetings()[0].participants.size() == 2; }));
    EXPECT_FALSE(handler.IsPseudoRouterActive());
    EXPECT_FALSE(servers.router->TakeOver(servers.router->GetMeetings()[0].number));
}

}  // namespace routermeetingstest
}  // namespace klnetwork
