/*
 * Checks how SessionManagerMeetingClient reacts to participants leaving a meeting, passes
 * connections on to the outgoing manager and takes the meeting command. Removal events travel
 * through the process-wide hub to the manager, which looks the session up in the process-wide
 * list, sets its view state at once and posts the change of the window. The posted work waits in a
 * queue until a test runs it, so both halves can be checked apart. Sessions, managers and logins
 * here are shared by the whole process, so each test has to leave them released for the next.
 */
#include "gui/client/manager/SessionManagerMeetingClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionStartNotice.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/ipc/IpcClientCommandHandler.h"
#include "gui/client/login/CLoginClient.h"
#include "gui/client/manager/ClientSessions.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/login/LoginManager.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/QueueExecutor.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

constexpr std::uint32_t kMeetingSession = 7880;
// The partner is known by client and session together; a removal that names client 601 in the same
// session is someone else's.
const ParticipantIdentifier kMeetingPartner(600, kMeetingSession);

// One running outgoing session in the process-wide list, and a meeting
// manager whose main-thread work waits in a queue.
class SessionManagerMeetingClientTest : public kltest::ClientFixture
{
protected:
    SessionManagerMeetingClientTest() : ClientFixture(kMeetingSession)
    {
        // Posted work is only queued here and runs when a test calls RunAll.
        meetings = SessionManagerMeetingClient::Create([this](std::function<void()> work)
                                                       { mainThread.Executor()(std::move(work)); });
    }
    ~SessionManagerMeetingClientTest() override
    {
        // Peek may give null, as not every test starts a session. Sessions are stopped before the
        // list that holds them is released.
        if (const auto sessions = ClientSessions::Peek())
        {
            sessions->StopAll();
        }
        ClientSessions::Release();
    }

    // Starts a session on the fixture's own connect parameter, so the mode of an earlier call is
    // overwritten. Its ID is the same each time: stop the previous session before starting
    // another.
    std::shared_ptr<CClient> StartSession(std::uint32_t mode)
    {
        // A session of its own: the channel of one that was stopped is
        // closed, and a session on it would end at once.
        socket = klshared::CPseudoSocket::Create();
        socket->SetSocketID(kMeetingSession);
        param->connectionMode = mode;
        auto client = ClientSessions::GetInstance()->CreateSession(socket, param, false);
        // This is the identity a removal event is compared with; without it no removal would count
        // as the partner's.
        client->SetParticipantIdentifier(kMeetingPartner);
        return client;
    }

    // Raises the event on the calling thread, so the manager's direct reaction is finished when
    // this returns. The type can be changed to send the same properties under another event.
    static void RaiseRemoval(
        std::uint32_t session, const ParticipantIdentifier& removed,
        klshared::eEventType type = klshared::EVENT_MEETING_REMOVED_PARTICIPANT)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(session));
        properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID, removed.ToInt64());
        klshared::CEventHub::GetInstance()->RaiseEvent(type, properties);
    }

    // Declared before the manager and so destroyed after it: the manager's post function always
    // has a queue to write to.
    kltest::QueueExecutor mainThread;
    std::shared_ptr<SessionManagerMeetingClient> meetings;
};

TEST_F(SessionManagerMeetingClientTest, ThePartnerLeavingAMeetingShowsTheWaitingView)
{
    const auto session = StartSession(9);
    // A meeting starts in view state 2, so the 0 expected below can only come from the removal.
    ASSERT_EQ(session->GetMeetingViewState(), 2);
    // As when the partner's screen was shown.
    session->SetTabDisplayMode(0);
    RaiseRemoval(kMeetingSession, kMeetingPartner);
    EXPECT_EQ(session->GetMeetingViewState(), 0) << "set on the raising thread";
    EXPECT_EQ(session->GetTabDisplayMode(), 0) << "the window changes on the main thread";
    // RunAll returns the number of pieces of work it ran: one removal posts exactly one.
    EXPECT_EQ(mainThread.RunAll(), 1);
    EXPECT_EQ(session->GetTabDisplayMode(), 1);
}

TEST_F(SessionManagerMeetingClientTest, OtherRemovalsAndEventsChangeNothing)
{
    struct Case
    {
        const char* name;
        std::uint32_t mode;
        std::uint32_t session;
        ParticipantIdentifier removed;
        klshared::eEventType type;
    };
    // Each case differs in one point from the removal that does switch the view: the participant,
    // the mode, the session or the event type. A failure thus names the condition that was not
    // checked.
    const Case cases[] = {
        {"another participant of the meeting", 9, kMeetingSession,
         ParticipantIdentifier(601, kMeetingSession), klshared::EVENT_MEETING_REMOVED_PARTICIPANT},
        {"the partner of a remote-control session", 1, kMeetingSession, kMeetingPartner,
         klshared::EVENT_MEETING_REMOVED_PARTICIPANT},
        {"a session that is not running", 9, kMeetingSession + 1, kMeetingPartner,
         klshared::EVENT_MEETING_REMOVED_PARTICIPANT},
        {"the session end event", 9, kMeetingSession, kMeetingPartner,
         klshared::EVENT_SESSION_TERMINATE},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        const auto session = StartSession(each.mode);
        session->SetTabDisplayMode(0);
        RaiseRemoval(each.session, each.removed, each.type);
        // Looking at the view alone would miss work that is posted and then does nothing, so the
        // queue must be empty too.
        EXPECT_EQ(mainThread.RunAll(), 0);
        EXPECT_EQ(session->GetMeetingViewState(), 2);
        EXPECT_EQ(session->GetTabDisplayMode(), 0);
        // The next case starts a session with the same ID, so this one has to be gone first.
        ClientSessions::GetInstance()->StopAll();
    }
}

TEST_F(SessionManagerMeetingClientTest, AGoneManagerHearsNoMoreEvents)
{
    const auto session = StartSession(9);
    // Drops the fixture's reference before the event is raised; the hub must neither keep the
    // manager alive nor call it afterwards.
    meetings.reset();
    RaiseRemoval(kMeetingSession, kMeetingPartner);
    EXPECT_EQ(session->GetMeetingViewState(), 2);
    EXPECT_EQ(mainThread.RunAll(), 0);
}

TEST_F(SessionManagerMeetingClientTest, ConnectGoesThroughTheOutgoingManagerWhileItLives)
{
    param->connectionMode = 7;
    param->partnerIDText = L"123 456 789";
    {
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        // Connect returns false in both halves of this test, so only the log tells whether the
        // outgoing manager was reached.
        EXPECT_FALSE(meetings->Connect(param, nullptr)) << "the outgoing manager refuses mode 7";
        EXPECT_TRUE(log.Contains("Trying connection to 123 456 789, mode = 7")) << log.Text();
    }

    param->connectionMode = 9;
    // Back in mode 9, so it is the missing outgoing manager and not a refused mode that makes the
    // next call fail.
    SessionManagerClient::Release();
    // A new capture, as the first one holds the very line that must be absent now.
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    EXPECT_FALSE(meetings->Connect(param, nullptr));
    EXPECT_FALSE(log.Contains("Trying connection")) << log.Text();
    EXPECT_EQ(param->partnerIDText, L"123 456 789") << "nothing was started";
}

TEST_F(SessionManagerMeetingClientTest, OnlyTheMeetingCommandOfTheSessionClassIsTaken)
{
    klinterprocessbase::CommandMap commands;
    meetings->GetCommands(commands);
    // Checked before the lookup, because operator[] would add a missing entry to the map.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[2][klinterprocessbase::PriorityOutgoingSessions],
              klinterprocessbase::CommandTypeSet{18});

    // Type 18 of class 2 is taken even though no session is running. The three calls after it
    // change the type, change the class and pass null.
    EXPECT_TRUE(meetings->HandleCommand(std::make_shared<BCommand>(18, 2, nullptr)));
    EXPECT_FALSE(meetings->HandleCommand(std::make_shared<BCommand>(17, 2, nullptr)));
    EXPECT_FALSE(meetings->HandleCommand(std::make_shared<BCommand>(18, 1, nullptr)));
    EXPECT_FALSE(meetings->HandleCommand(nullptr));
}

TEST_F(SessionManagerMeetingClientTest, AMeetingTheNetworkSideStartsKeepsTheParametersOfItsLogin)
{
    // The login of a meeting this interface asked for, waiting for its
    // start: the session the network side then starts is that meeting,
    // though its start names no mode, and the login is done.
    const auto manager = SessionManagerClient::GetInstance();
    // Makes the outgoing manager work on the process-wide list, where the started session is
    // looked up below.
    ClientSessions::GetInstance()->InstallInto(*manager);
    param->connectionMode = 9;
    param->meetingIdentifier = klhelper::MeetingIdentifier(L"m301000001");
    const auto login = CLoginClient::Create(manager, param, settings);
    const auto registry = klshared::LoginManager::GetInstance();
    // The handler finds the waiting login through this registry, by the session ID in the start
    // command.
    registry->AddLogin(login);
    socket->SetSocketID(param->sessionID);

    BCommand start(klhelper::sessiondescription::kType, klhelper::sessiondescription::kClass,
                   nullptr);
    start.AddParamUInt(klhelper::ipclink::ParamSessionId, param->sessionID);
    // Mode 0 must not overwrite the 9 that the login's parameter already has.
    start.AddParamUInt(klhelper::sessiondescription::kMode, 0);
    IpcClientCommandHandlerImpl(manager, {}).SessionChangeMode(start);

    const auto session = ClientSessions::GetInstance()->FindSession(param->sessionID);
    ASSERT_NE(session, nullptr);
    // Compares pointers: the session has to use the login's own parameter object, not an equal
    // copy.
    EXPECT_EQ(session->GetConnectParam(), param);
    EXPECT_EQ(param->connectionMode, 9u);
    // The identifier was given without hyphens and prints in its grouped form.
    EXPECT_EQ(param->meetingIdentifier.ToString(), L"m301-000-001");
    EXPECT_TRUE(login->IsHandedOver());

    // Any other session the network side starts gets parameters of its own.
    BCommand other(klhelper::sessiondescription::kType, klhelper::sessiondescription::kClass,
                   nullptr);
    // One above the login's session ID, so no login matches, and the mode 1 of the command is
    // used.
    other.AddParamUInt(klhelper::ipclink::ParamSessionId, param->sessionID + 1);
    other.AddParamUInt(klhelper::sessiondescription::kMode, 1);
    IpcClientCommandHandlerImpl(manager, {}).SessionChangeMode(other);
    const auto second = ClientSessions::GetInstance()->FindSession(param->sessionID + 1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetConnectParam(), param);
    EXPECT_EQ(second->GetConnectParam()->connectionMode, 1u);

    // The registry outlives the test, so the login is taken out by hand. The sessions are stopped
    // before the outgoing manager is released.
    registry->RemoveLogin(login);
    ClientSessions::GetInstance()->StopAll();
    SessionManagerClient::Release();
}

TEST(SessionManagerMeetingClientInstanceTest, TheProcessWideManagerLivesUntilReleased)
{
    const auto first = SessionManagerMeetingClient::GetInstance();
    EXPECT_EQ(SessionManagerMeetingClient::GetInstance(), first);
    EXPECT_EQ(SessionManagerMeetingClient::Peek(), first);
    SessionManagerMeetingClient::ReleaseInstance();
    EXPECT_FALSE(SessionManagerMeetingClient::Peek());
    // The variable first still holds the old manager, so its address cannot be used again and a
    // different pointer proves a new object.
    EXPECT_NE(SessionManagerMeetingClient::GetInstance(), first);
    SessionManagerMeetingClient::ReleaseInstance();
    SessionManagerClient::Release();
}

}  // namespace
}  // namespace klgui
