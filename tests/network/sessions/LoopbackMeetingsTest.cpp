// The loopback master's meetings: hosting gives a fresh meeting on the
// router (or on the host's own pseudo router for two-party meetings), a
// join the same router, and a join proves the meeting password with the
// hash python's hashlib computes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/identity/SessionIdentifier.h"
#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/sessions/outgoing/CCreateOutgoingGatewaySession.h"
#include "tests/network/sessions/OutgoingSessionWorld.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/transport/MasterMeetingsFixture.h"

namespace klnetwork
{
namespace loopbackmeetingstest
{
using kltest::MasterMeetingsFixture;
using kltest::MasterServerFixture;
using kltest::WaitUntil;

const std::wstring kPassword = L"s\u00e9cret";

std::shared_ptr<klhelper::BCommand> Connect(const std::wstring& meeting,
                                            const std::wstring* password)
{
    auto command = std::make_shared<klhelper::BCommand>(2, 2, nullptr);
    command->AddParamUInt(255, 8001);
    command->AddParamUInt(13, 9);
    command->AddParam(1, meeting);
    if (password)
    {
        command->AddParamUInt(16, 1);
        command->AddParam(19, *password);
    }
    return command;
}

// The connect answer's result text and meeting, and the meeting number the
// router heard in CMD_REQUESTCONNECT (0 when it heard none).
struct Outcome
{
    std::wstring result;
    std::wstring meeting;
    std::uint32_t routerMeeting = 0;
};

Outcome ConnectThrough(kltest::OutgoingSessionWorld& world, const std::wstring& meeting,
                       const std::wstring* password)
{
    const auto connector = world.Interface();
    CCreateOutgoingGatewaySession::Create(Connect(meeting, password), connector);
    const klhelper::BCommand answer = world.AnswerOf(*connector);
    Outcome outcome;
    outcome.result = answer.GetParamString(8).second;
    outcome.meeting = answer.GetParamString(15).second;
    if (outcome.result == L"Success")
    {
        EXPECT_TRUE(WaitUntil(
            [&]
            { return !world.router.GetRoutingCommands(klhelper::CMD_REQUESTCONNECT).empty(); }));
        const auto connects = world.router.GetRoutingCommands(klhelper::CMD_REQUESTCONNECT);
        if (!connects.empty())
        {
            outcome.routerMeeting = klhelper::ReadLE32(connects.back().payload.data() + 4);
        }
    }
    return outcome;
}

MasterServerFixture::Answer Host(MasterMeetingsFixture& meetings)
{
    MasterServerFixture::Request request;
    request.function = "ConnectToMeeting";
    request.parameters["meetingid"] = "SPECIAL_ID_NEW_MEETING";
    return meetings.Answer(request);
}

TEST(LoopbackMeetingsTest, AHostedMeetingIsJoinedOnTheSameRouterOrOnTheHostsOwn)
{
    struct Case
    {
        bool twoParty;
        // The meeting status the interface hears: 2 through a router, 1
        // through the host's pseudo router.
        std::uint32_t status;
    };
    for (const Case& test : {Case{false, 2}, Case{true, 1}})
    {
        SCOPED_TRACE(test.twoParty ? "two-party" : "routed");
        MasterMeetingsFixture meetings("127.0.0.1");
        meetings.SetTwoParty(test.twoParty);
        std::wstring hosted;
        // The host and the joiner are two machines: a world each.
        for (const bool host : {true, false})
        {
            kltest::OutgoingSessionWorld world;
            meetings.Install(world.master);
            const Outcome outcome = ConnectThrough(
                world, host ? klhelper::MeetingIdentifier::kNewMeetingText : hosted, nullptr);
            MasterMeetingsFixture::Uninstall(world.master);
            ASSERT_EQ(outcome.result, L"Success");
            ASSERT_EQ(meetings.GetMeetings().size(), 1U);
            const auto meeting = meetings.GetMeetings()[0];
            EXPECT_EQ(
                outcome.meeting,
                klhelper::MeetingIdentifier(L"m" + std::to_wstring(meeting.number)).ToString());
            EXPECT_EQ(outcome.routerMeeting, meeting.number);
            EXPECT_EQ(meeting.admitted, host ? 1U : 2U);
            if (host)
            {
                hosted = outcome.meeting;
            }
            ASSERT_TRUE(WaitUntil([&] { return !world.environment.SentOfType(2, 18).empty(); }));
            EXPECT_EQ(world.environment.SentOfType(2, 18)[0].command.GetParamUInt(1).second,
                      test.status);
        }
        // Every new meeting is a meeting of its own.
        EXPECT_NE(Host(meetings).text, Host(meetings).text);
    }
}

TEST(LoopbackMeetingsTest, AJoinMustProveTheMeetingPassword)
{
    MasterMeetingsFixture meetings("127.0.0.1");
    meetings.SetPasswordOfNewMeetings(kPassword);
    ASSERT_EQ(Host(meetings).text.rfind("CONNECT@127.0.0.1_", 0), 0U);
    const std::wstring meeting =
        klhelper::MeetingIdentifier(L"m" + std::to_wstring(meetings.GetMeetings()[0].number))
            .ToString();
    const std::wstring wrong = L"secret";
    struct Case
    {
        const char* name;
        std::wstring meeting;
        const std::wstring* password;
        std::wstring result;
    };
    const Case cases[] = {
        {"no password", meeting, nullptr, L"WrongPassword"},
        {"wrong password", meeting, &wrong, L"WrongPassword"},
        {"unknown meeting", L"m999-999-999", &kPassword, L"MeetingIdNotFound"},
        {"right password", meeting, &kPassword, L"Success"},
    };
    kltest::OutgoingSessionWorld world;
    meetings.Install(world.master);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ConnectThrough(world, test.meeting, test.password).result, test.result);
    }
    MasterMeetingsFixture::Uninstall(world.master);
    EXPECT_EQ(meetings.GetMeetings()[0].admitted, 2U);
}

// The fixture's check against hashes python's hashlib made, so that the
// product's hash and the fixture's do not merely agree with each other.
TEST(LoopbackMeetingsTest, ThePasswordHashIsPythonsPbkdf2OverTheSaltsSha1)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    MasterMeetingsFixture meetings("127.0.0.1");
    meetings.SetPasswordOfNewMeetings(kPassword);
    Host(meetings);
    const std::string meeting = "m" + std::to_string(meetings.GetMeetings()[0].number);
    const auto hex = kltest::RunPython(
        "import hashlib,struct,sys\n"
        "for salt in (0,305419896,4294967295):\n"
        "  s=hashlib.sha1(struct.pack('<I',salt)).digest()\n"
        "  print(salt,hashlib.pbkdf2_hmac('sha1','s\\u00e9cret'.encode('utf-16-le'),s,1000,"
        "20).hex())",
        {});
    ASSERT_TRUE(hex.has_value());
    std::istringstream lines(*hex);
    std::string salt;
    std::string digest;
    int vectors = 0;
    while (lines >> salt >> digest)
    {
        SCOPED_TRACE(salt);
        ++vectors;
        std::vector<std::uint8_t> hash;
        for (std::size_t at = 0; at + 1 < digest.size(); at += 2)
        {
            hash.push_back(static_cast<std::uint8_t>(std::stoi(digest.substr(at, 2), nullptr, 16)));
        }
        struct Case
        {
            const char* name;
            std::string flags;
            std::string salt;
            std::vector<std::uint8_t> body;
            bool admitted;
        };
        auto flipped = hash;
        flipped[19] ^= 1;
        const std::uint32_t other = static_cast<std::uint32_t>(std::stoul(salt)) ^ 1;
        const Case cases[] = {
            {"python's hash", "1", salt, hash, true},
            {"one bit off", "1", salt, flipped, false},
            {"another salt", "1", std::to_string(other), hash, false},
            {"no password flag", "0", salt, hash, false},
            {"salt not a number", "1", salt + "x", hash, false},
            {"salt beyond 32 bits", "1", "4294967296", hash, false},
            {"short body", "1", salt, std::vector<std::uint8_t>(hash.begin(), hash.end() - 1),
             false},
        };
        for (const Case& test : cases)
        {
            SCOPED_TRACE(test.name);
            MasterServerFixture::Request request;
            request.function = "ConnectToMeeting";
            request.parameters = {
                {"meetingid", meeting}, {"flags", test.flags}, {"salt", test.salt}};
            request.binary = test.body;
            const std::string answer = meetings.Answer(request).text;
            EXPECT_EQ(answer.rfind("CONNECT@", 0) == 0, test.admitted) << answer;
            if (!test.admitted)
            {
                EXPECT_EQ(answer, "NOROUTE_WrongPassword");
            }
        }
    }
    EXPECT_EQ(vectors, 3);
}

}  // namespace loopbackmeetingstest
}  // namespace klnetwork
