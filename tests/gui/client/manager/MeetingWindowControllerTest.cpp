#include "gui/client/manager/MeetingWindowController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "core/identity/SessionIdentifier.h"
#include "core/text/TextConversion.h"
#include "gui/client/login/ConnectErrors.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace klgui
{
namespace
{
using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;

constexpr std::uint32_t kMeetingWindowSession = 5120;
const ParticipantIdentifier kOwnAttendee(100, kMeetingWindowSession);
const ParticipantIdentifier kBobAttendee(200, kMeetingWindowSession);
const ParticipantIdentifier kCidAttendee(300, kMeetingWindowSession);
constexpr std::uint32_t kPresenterRole = 1;
constexpr std::uint32_t kSpectatorRole = 2;
constexpr std::uint32_t kOrganiserRole = 4;

// The window over services that record what it asks for. The connect
// parameter it makes is the session's: its participant manager is fed by a
// scripted network side over the fake IPC link, and its events reach the
// window through the process's hub. The main thread is the test's: work is
// run where it is posted.
class MeetingWindowControllerTest : public ::testing::Test
{
protected:
    MeetingWindowControllerTest()
        : endpoint(std::make_shared<kltest::FakeIpcEndpoint>(2, 1)), installed(endpoint)
    {
        MeetingWindowServices services;
        services.makeParam = [this](const std::wstring& meeting)
        {
            made =
                klshared::CreateConnectParamForMode(meeting, klshared::kMeetingConnection, nullptr);
            made->sessionID = kMeetingWindowSession;
            made->GetParticipantManager()->SetMyParticipantIdentifier(kOwnAttendee);
            // The last one's end clears the link's dispatch: it goes first.
            network.reset();
            network = std::make_unique<Script>(*endpoint, made->GetParticipantManager());
            return made;
        };
        services.connect = [this](const std::shared_ptr<klshared::CConnectParam>& param)
        {
            connected.push_back(param);
            return connectStarts;
        };
        services.leave = [this](std::uint32_t session)
        {
            left.push_back(session);
            return true;
        };
        services.readName = [] { return std::wstring(L"Ann Example"); };
        services.storeName = [this](const std::wstring& name) { storedNames.push_back(name); };
        services.post = [](std::function<void()> work) { work(); };
        services.watchSessionEnds = [this](std::function<void(std::uint32_t)> gone)
        {
            sessionGone = std::move(gone);
            return std::make_shared<int>(0);
        };
        controller = MeetingWindowController::Create(std::move(services));
        controller->ShowWindow();
        window = controller->GetWindow();
    }
    ~MeetingWindowControllerTest() override
    {
        if (controller)
        {
            controller->Close();
        }
    }

    // A line as a person types it, addressed to this window by its number
    // (other tests' windows may share the title).
    klplatform::WindowCommandAnswer Line(const std::string& verb, const std::string& rest)
    {
        return klplatform::HandleWindowCommandLine(
            verb + " " + std::to_string(window->GetNumber()) + " " + rest);
    }
    // The value of the line "  <name>: <value>" as the window prints now;
    // "(none)" when it prints no such line.
    std::string Label(const std::string& name) const
    {
        testing::internal::CaptureStdout();
        window->Print();
        std::istringstream printed(testing::internal::GetCapturedStdout());
        const std::string start = "  " + name + ": ";
        for (std::string line; std::getline(printed, line);)
        {
            if (line.rfind(start, 0) == 0)
            {
                return line.substr(start.size());
            }
        }
        return "(none)";
    }
    // The manager's full state arrives, as after a join.
    void Synchronise(const std::vector<Script::Command>& participants)
    {
        const auto manager = made->GetParticipantManager();
        manager->StartFullSynchronisation(kMeetingWindowSession);
        network->Play(participants);
        network->Play(Script::SynchronizationComplete());
        endpoint->TakeSent();
    }
    static void RaiseSessionEnd(std::uint32_t session)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(session));
        klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_SESSION_TERMINATE,
                                                       properties);
    }
    void JoinAsSpectator()
    {
        ASSERT_TRUE(Line("set", "Meeting ID m301-000-001"));
        ASSERT_TRUE(Line("press", "Join"));
        Synchronise({Script::Participant(kBobAttendee, kPresenterRole | kOrganiserRole, L"Bob"),
                     Script::Participant(kOwnAttendee, kSpectatorRole, L"Ann Example"),
                     Script::Participant(kCidAttendee, kSpectatorRole, L"Cid")});
    }

    std::shared_ptr<kltest::FakeIpcEndpoint> endpoint;
    kltest::ScopedSessionEndpoint installed;
    std::shared_ptr<klshared::CConnectParam> made;
    std::unique_ptr<Script> network;
    bool connectStarts = true;
    std::vector<std::shared_ptr<klshared::CConnectParam>> connected;
    std::vector<std::uint32_t> left;
    std::vector<std::wstring> storedNames;
    std::function<void(std::uint32_t)> sessionGone;
    std::shared_ptr<MeetingWindowController> controller;
    std::shared_ptr<klplatform::HeadlessWindow> window;
};

TEST_F(MeetingWindowControllerTest, HostStartsANewMeetingAndTheWindowFollowsItToItsEnd)
{
    EXPECT_EQ(Label("Meeting"), "Not in a meeting");
    EXPECT_EQ(Label("Name"), "Ann Example");
    EXPECT_EQ(Label("Buttons"),
              "[Host] [Join (unavailable: type the meeting's ID into the field Meeting ID "
              "first)] [Leave (unavailable: no meeting is being joined)] [Audio]");

    ASSERT_TRUE(Line("set", "Password pass 1234"));
    ASSERT_TRUE(Line("press", "Host"));
    ASSERT_EQ(connected.size(), 1U);
    const klshared::CConnectParam& param = *connected[0];
    EXPECT_EQ(param.GetConnectionMode(), 9U);
    EXPECT_EQ(param.partnerIDText, L"SPECIAL_ID_NEW_MEETING");
    EXPECT_TRUE(param.meetingIdentifier.IsSpecial());
    EXPECT_EQ(param.meetingPassword, L"pass 1234");
    // The login reads the name from the settings: it is there before the
    // connection starts, although nobody edited the field.
    EXPECT_EQ(storedNames, std::vector<std::wstring>{L"Ann Example"});
    EXPECT_EQ(Label("Meeting"), "Starting a new meeting\u2026");
    EXPECT_EQ(Label("Buttons"),
              "[Host (unavailable: the meeting is being joined)] [Join (unavailable: the "
              "meeting is being joined)] [Leave] [Audio]");

    // The connect answer named the new meeting; the own participant
    // organises it. The participants are the control panel's to list: the
    // window shows none.
    made->meetingIdentifier = klhelper::MeetingIdentifier(L"m301-000-001");
    Synchronise(
        {Script::Participant(kOwnAttendee, kPresenterRole | kOrganiserRole, L"Ann Example")});
    EXPECT_EQ(Label("Meeting"), "In meeting m301-000-001");
    EXPECT_EQ(Label("Participant 1"), "(none)");
    // The join form gives way to the meeting, and comes back after it.
    EXPECT_EQ(Label("Meeting ID"), "(none)");
    EXPECT_EQ(Label("Name"), "(none)");
    EXPECT_EQ(Label("Buttons"),
              "[Host (unavailable: already in a meeting; leave it first)] [Join (unavailable: "
              "already in a meeting; leave it first)] [Leave (unavailable: the meeting's control "
              "panel closes it)] [Audio]");
    const auto refused = Line("press", "Host");
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.refusal.find("already in a meeting"), std::string::npos) << refused.refusal;
    EXPECT_EQ(connected.size(), 1U);
    EXPECT_FALSE(Line("press", "Leave"));
    EXPECT_TRUE(left.empty());

    // Someone else's session ending is not this meeting's end.
    sessionGone(kMeetingWindowSession + 1);
    EXPECT_EQ(Label("Meeting"), "In meeting m301-000-001");
    // A meeting's session ends when its controller leaves the sessions'
    // list (its panel left or ended it).
    sessionGone(kMeetingWindowSession);
    EXPECT_EQ(Label("Meeting"), "Meeting m301-000-001 ended");
    EXPECT_EQ(Label("Name"), "Ann Example");
    EXPECT_EQ(Label("Buttons"),
              "[Host] [Join (unavailable: type the meeting's ID into the field Meeting ID "
              "first)] [Leave (unavailable: no meeting is being joined)] [Audio]");
}

TEST_F(MeetingWindowControllerTest, JoinTakesTheTypedIdentifierPasswordAndName)
{
    const struct
    {
        const char* typed;
        // Empty: Join is unavailable for it.
        const wchar_t* joined;
    } cases[] = {
        {"m301-000-001", L"m301-000-001"},
        {"301000001", L"m301-000-001"},
        {" 301-000-002", L"m301-000-002"},
        {"", nullptr},
        {"meeting", nullptr},
        {"m0", nullptr},
        {"SPECIAL_ID_NEW_MEETING", nullptr},
    };
    ASSERT_TRUE(Line("set", "Name Bea Smith"));
    EXPECT_EQ(storedNames, std::vector<std::wstring>{L"Bea Smith"});
    ASSERT_TRUE(Line("set", "Password s3cret"));
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.typed);
        connected.clear();
        ASSERT_TRUE(Line("set", std::string("Meeting ID ") + test.typed));
        const auto pressed = Line("press", "Join");
        if (!test.joined)
        {
            EXPECT_FALSE(pressed);
            EXPECT_NE(pressed.refusal.find("type the meeting's ID"), std::string::npos)
                << pressed.refusal;
            EXPECT_TRUE(connected.empty());
            continue;
        }
        ASSERT_TRUE(pressed);
        ASSERT_EQ(connected.size(), 1U);
        EXPECT_EQ(connected[0]->GetConnectionMode(), 9U);
        EXPECT_EQ(connected[0]->partnerIDText, test.joined);
        EXPECT_EQ(connected[0]->meetingIdentifier.ToString(), test.joined);
        EXPECT_EQ(connected[0]->meetingPassword, L"s3cret");
        EXPECT_EQ(storedNames.back(), L"Bea Smith");
        EXPECT_EQ(Label("Meeting"), "Joining " + klhelper::WStringToUtf8(test.joined) + "\u2026");
        // The connection went nowhere: the window is free for the next.
        RaiseSessionEnd(kMeetingWindowSession);
        EXPECT_EQ(Label("Meeting"), "Meeting " + klhelper::WStringToUtf8(test.joined) + " ended");
    }
}

// A join that hangs (a router that never answers) is given up with Leave:
// the join ends with the call, and the window is free again.
TEST_F(MeetingWindowControllerTest, LeaveGivesUpAJoinUnderWay)
{
    ASSERT_TRUE(Line("set", "Meeting ID m301-000-001"));
    ASSERT_TRUE(Line("press", "Join"));
    ASSERT_TRUE(Line("press", "Leave"));
    EXPECT_EQ(left, std::vector<std::uint32_t>{kMeetingWindowSession});
    EXPECT_EQ(Label("Meeting"), "You stopped joining m301-000-001");
    EXPECT_EQ(Label("Buttons").rfind(
                  "[Host] [Join] [Leave (unavailable: no meeting is being joined)]", 0),
              0U)
        << Label("Buttons");
    // Its late end changes nothing.
    RaiseSessionEnd(kMeetingWindowSession);
    EXPECT_EQ(Label("Meeting"), "You stopped joining m301-000-001");
}

TEST_F(MeetingWindowControllerTest, ARefusedJoinShowsItsReason)
{
    ASSERT_TRUE(Line("set", "Meeting ID m301-000-001"));
    ASSERT_TRUE(Line("press", "Join"));
    const std::wstring joined = connected.at(0)->partnerIDText;

    // Another connection's failure is not this meeting's.
    connecterrors::DisplayConnectErrorMessage(L"WrongPassword", L"m999-000-999");
    EXPECT_EQ(Label("Meeting"), "Joining m301-000-001\u2026");

    for (const wchar_t* result : {L"WrongPassword", L"MeetingIdNotFound"})
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(result));
        connecterrors::DisplayConnectErrorMessage(result, joined);
        const std::wstring expected =
            connecterrors::ConnectErrorOf(result, joined, std::time(nullptr)).message;
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Label("Meeting"),
                  "Could not join m301-000-001: " + klhelper::WStringToUtf8(expected));
        // The refused session's end keeps the reason in sight.
        RaiseSessionEnd(kMeetingWindowSession);
        EXPECT_EQ(Label("Meeting"),
                  "Could not join m301-000-001: " + klhelper::WStringToUtf8(expected));
        EXPECT_EQ(Label("Buttons").rfind("[Host] [Join] [Leave (unavailable", 0), 0U)
            << Label("Buttons");
        ASSERT_TRUE(Line("press", "Join"));
    }

    // A connection that cannot even start says so.
    connectStarts = false;
    RaiseSessionEnd(kMeetingWindowSession);
    ASSERT_TRUE(Line("press", "Join"));
    EXPECT_EQ(Label("Meeting"), "Could not join m301-000-001: The connection could not start.");
}

TEST_F(MeetingWindowControllerTest, AGoneWindowHearsNothingMore)
{
    JoinAsSpectator();
    const std::weak_ptr<MeetingWindowController> watch = controller;
    controller->Close();
    controller.reset();
    EXPECT_TRUE(watch.expired());
    // Neither the hub nor a refusal reaches it.
    network->Play(Script::RemoveParticipant(kCidAttendee));
    RaiseSessionEnd(kMeetingWindowSession);
    connecterrors::DisplayConnectErrorMessage(L"WrongPassword", L"m301-000-001");
}

}  // namespace
}  // namespace klgui
