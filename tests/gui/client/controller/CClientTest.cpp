#include "gui/client/controller/CClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/observers/CActivityObserver.h"
#include "core/identity/ProductEdition.h"
#include "core/system/SystemInformation.h"
#include "core/wire/BCommand.h"
#include "gui/client/controller/ClientSessionHistory.h"
#include "gui/client/manager/ClientSessions.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "gui/mainwindow/ads/CAdHandler.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/RecordingClientTab.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/RecentPartnersMainWindow.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using Sent = kltest::FakeIpcEndpoint::Sent;

constexpr std::uint32_t kSession = 7301;

// A controller that records the partner commands its client thread routes.
class RoutingRecorder : public CClient
{
public:
    static std::shared_ptr<RoutingRecorder> Make(std::shared_ptr<klshared::CConnectParam> param)
    {
        std::shared_ptr<RoutingRecorder> client(new RoutingRecorder(std::move(param)));
        client->SetSelfReference(client);
        return client;
    }

    std::vector<std::uint8_t> Routed() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_routed;
    }

protected:
    using CClient::CClient;

    void Received_KLCommand(const std::shared_ptr<BCommand>& command) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routed.push_back(command->GetCommandType());
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::uint8_t> m_routed;
};

using kltest::PartnerCommand;
using kltest::SentOf;

class CClientTest : public kltest::ClientFixture
{
protected:
    CClientTest() : ClientFixture(kSession) {}

    std::shared_ptr<RoutingRecorder> MakeClient()
    {
        auto client = RoutingRecorder::Make(param);
        client->SetPseudoSocket(socket);
        client->SetRemovedCallback([this](const std::shared_ptr<CClient>&) { ++removals; });
        return client;
    }

    // The client thread may be the last to let go of the controller, which
    // then reports its end there: everything sent until a command of that
    // type and class has gone out.
    std::vector<Sent> SentUntil(std::uint8_t type, std::uint8_t commandClass)
    {
        std::vector<Sent> all;
        kltest::WaitUntil(
            [&]
            {
                for (Sent& sent : endpoint->TakeSent())
                {
                    all.push_back(std::move(sent));
                }
                return !SentOf(all, type, commandClass).empty();
            });
        return all;
    }

    std::vector<std::wstring> Statuses(const std::vector<Sent>& sent)
    {
        std::vector<std::wstring> texts;
        for (const Sent& s : SentOf(sent, 7, 1))
        {
            texts.push_back(s.command.GetParamString(1).second);
        }
        return texts;
    }

    std::atomic<int> removals{0};
};

TEST_F(CClientTest, ASessionStartsRoutesItsPartnersCommandsAndReportsItsEnd)
{
    auto client = MakeClient();
    client->Init();
    const auto running = client->GetActivityObserver()->GetActivities().names;
    EXPECT_EQ(running, (std::vector<std::wstring>{L"Initializing Session"}));
    EXPECT_FALSE(client->IsRemoteCursorShown());
    EXPECT_TRUE(client->IsInputAllowed());

    client->StartThread();
    // Another class is dropped; the end of the stream (type 0) ends the
    // thread, which closes the session.
    socket->Deliver(PartnerCommand(19));
    socket->Deliver(PartnerCommand(21, 1));
    socket->Deliver(PartnerCommand(23));
    socket->Deliver(PartnerCommand(0));
    client->WaitForThreadEnd();
    ASSERT_TRUE(kltest::WaitUntil([&] { return removals == 1; }));
    EXPECT_EQ(client->Routed(), (std::vector<std::uint8_t>{19, 23}));

    const auto started = SentOf(endpoint->TakeSent(), 65, 4);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].command.GetParamUInt(245).second, 2u);
    EXPECT_EQ(started[0].command.GetParamUInt(251).second, 136u);
    EXPECT_EQ(started[0].command.GetParamUInt(252).second, kSession);

    client->Stop(false);
    client.reset();
    const auto sent = SentUntil(4, 2);
    const auto ended = SentOf(sent, 4, 2);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].mask, 4095u);
    EXPECT_EQ(ended[0].command.GetParamUInt(252).second, kSession);
    EXPECT_FALSE(ended[0].command.HasParam(6));
    // The support edition reports the end without its duration.
    EXPECT_EQ(Statuses(sent), (std::vector<std::wstring>{L"IDS_STATUS_SESSIONCLOSED"}));
    EXPECT_TRUE(socket->IsClosed());
    EXPECT_EQ(removals, 1);
}

// How each kind of end reports itself when the controller goes.
TEST_F(CClientTest, TheEndReportFollowsHowTheSessionEnded)
{
    struct Case
    {
        const char* name;
        std::uint32_t mode;
        int endReason;
        bool directionChange;
        bool endCommand;
        std::uint32_t endReasonSent;  // 0: none
        bool directionChangeCommand;
        bool removal;
        std::wstring status;
        std::wstring firstActivity;
    };
    const Case cases[] = {
        {"plain", 1, 0, false, true, 0, false, true, L"IDS_STATUS_SESSIONCLOSED",
         L"Initializing Session"},
        {"idle time-out", 1, 3, false, true, 3, false, true, L"IDS_STATUS_SESSIONCLOSED",
         L"Initializing Session"},
        {"direction change", 1, 0, true, false, 0, true, false, L"", L"Initializing Session"},
        {"playback", 7, 0, false, false, 0, false, true, L"IDS_SP_FINISHED",
         L"Remote Display Parameters"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        param->connectionMode = c.mode;
        socket = klshared::CPseudoSocket::Create();
        socket->SetSocketID(kSession);
        removals = 0;
        auto client = MakeClient();
        client->Init();
        EXPECT_EQ(client->GetActivityObserver()->GetActivities().names,
                  std::vector<std::wstring>{c.firstActivity});
        client->SetEndReason(c.endReason);
        client->SetLeaveThread(c.directionChange);
        client->StartThread();
        client->Stop(false);
        EXPECT_EQ(log.Contains("CClient::Stop: Inactive session has timed out"), c.endReason == 3);
        client.reset();

        // What each kind of end sends last.
        const auto sent = c.endCommand               ? SentUntil(4, 2)
                          : c.directionChangeCommand ? SentUntil(9, 2)
                                                     : SentUntil(7, 1);
        const auto ended = SentOf(sent, 4, 2);
        ASSERT_EQ(ended.size(), c.endCommand ? 1u : 0u);
        if (c.endCommand)
        {
            EXPECT_EQ(ended[0].command.HasParam(6), c.endReasonSent != 0);
            EXPECT_EQ(ended[0].command.GetParamUInt(6).second, c.endReasonSent);
        }
        const auto changed = SentOf(sent, 9, 2);
        ASSERT_EQ(changed.size(), c.directionChangeCommand ? 1u : 0u);
        if (c.directionChangeCommand)
        {
            EXPECT_EQ(changed[0].mask, 1u);
            EXPECT_EQ(changed[0].command.GetParamUInt(2).second, 3u);
            EXPECT_EQ(changed[0].command.GetParamUInt(252).second, kSession);
            EXPECT_TRUE(log.Contains("DC: Client stopped on direction change"));
        }
        EXPECT_EQ(SentOf(sent, 5, 6).size(), c.removal ? 1u : 0u);
        EXPECT_EQ(removals, c.removal ? 1 : 0);
        const auto statuses = Statuses(sent);
        EXPECT_EQ(statuses.empty() ? std::wstring() : statuses[0], c.status);
    }
}

// What the end tells the history, the in-app messages and the status line,
// by edition, command channel and how the login went.
TEST_F(CClientTest, TheEndReportKeepsHistoryDurationAndTheFittingStatus)
{
    struct Case
    {
        const char* name;
        std::uint32_t edition;
        bool withSocket;
        bool authenticationRejected;
        std::wstring status;  // empty: none
        bool durationText;
        // The partner was lost and the session ends while reconnecting.
        bool reconnecting = false;
    };
    const Case cases[] = {
        {"support edition", 2, true, false, L"IDS_STATUS_SESSIONCLOSED", false},
        {"full client", 1, true, false, L"IDS_STATUS_SESSIONCLOSED_EX", true},
        {"full client without channel", 1, false, false, L"IDS_STATUS_SESSIONCLOSED", false},
        {"rejected login", 1, true, true, L"", false},
        {"partner lost", 1, true, false, L"IDS_STATUS_SESSION_PARTNER_LOST", false, true},
        {"partner lost, support edition", 2, true, false, L"IDS_STATUS_SESSION_PARTNER_LOST", false,
         true},
    };
    const std::uint32_t ownEdition = klhelper::GetEdition();
    settings->SetProperty(L"Is_Not_Running_Test_Connection", klhelper::PropertyValue(true), true,
                          klhelper::ChangedByLogic);
    const kltest::RecentPartnersMainWindow::Installed mainWindow;
    ClientSessionHistoryServices history;
    history.sessionEnded =
        [](std::uint32_t partnerID, const std::shared_ptr<klshared::CConnectParam>& connectParam)
    { CConnectionHistoryManager::GetInstance()->OnSessionEnded(partnerID, connectParam); };
    ClientSessionHistory::Install(history);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        klhelper::SetEdition(c.edition);
        CConnectionHistoryManager::GetInstance()->Clear();
        param->partnerID = 123456789;
        param->connectionStartType = 1;
        param->authenticationRejected = c.authenticationRejected;
        auto client = RoutingRecorder::Make(param);
        if (c.withSocket)
        {
            socket = klshared::CPseudoSocket::Create();
            socket->SetSocketID(kSession);
            // The session ran for 65 seconds.
            socket->SetStartTime(static_cast<std::uint32_t>(klhelper::GetTickCount() - 65500));
            client->SetPseudoSocket(socket);
        }
        if (c.reconnecting)
        {
            client->SetReconnecting(klhelper::InvalidParticipantIdentifier);
        }
        CAdHandler::GetInstance()->SetConnectionTrigger(999, 0, 0);
        client->Stop(false);
        client.reset();

        const auto sent = endpoint->TakeSent();
        ASSERT_EQ(SentOf(sent, 4, 2).size(), 1u);
        std::vector<std::wstring> statuses;
        std::vector<std::wstring> seconds;
        for (const Sent& s : SentOf(sent, 7, 1))
        {
            statuses.push_back(s.command.GetParamString(1).second);
            seconds.push_back(s.command.GetParamString(4).second);
        }
        ASSERT_EQ(statuses.size(), c.status.empty() ? 0u : 1u);
        if (!c.status.empty())
        {
            EXPECT_EQ(statuses[0], c.status);
            EXPECT_EQ(!seconds[0].empty(), c.durationText);
        }
        // The partner goes to the recently used ones.
        EXPECT_EQ(mainWindow.window->Take(), (std::vector<kltest::RecentPartnersMainWindow::Told>{
                                                 {L"123456789", param->connectionMode}}));
        // The session's end set the in-app trigger values: its duration,
        // start type 1 and remote control (kind 1).
        const auto ads = CAdHandler::GetInstance();
        EXPECT_EQ(ads->GetTriggerValue(CAdHandler::kSessionDuration), c.withSocket ? 65 : 0);
        EXPECT_EQ(ads->GetTriggerValue(CAdHandler::kConnectionStart), 1);
        EXPECT_EQ(ads->GetTriggerValue(CAdHandler::kConnectionType), 1);
    }
    klhelper::SetEdition(ownEdition);
    ClientSessionHistory::Install({});
    CConnectionHistoryManager::GetInstance()->Clear();
}

TEST_F(CClientTest, TheMouseFlushIntervalStaysWithinItsRange)
{
    const std::pair<int, int> cases[] = {{-1, 100},  {-50, 100}, {0, 0},
                                         {250, 250}, {300, 300}, {1000, 300}};
    for (const auto& [configured, effective] : cases)
    {
        EXPECT_EQ(CClient::EffectiveFlushInterval(configured), effective) << configured;
    }

    auto client = MakeClient();
    auto open = std::make_shared<kltest::RecordingClientTab>();
    auto closed = std::make_shared<kltest::RecordingClientTab>();
    closed->Close(1);
    client->AddClientTab(open);
    client->AddClientTab(closed);
    {
        auto gone = std::make_shared<kltest::RecordingClientTab>();
        client->AddClientTab(gone);
    }
    client->SetMouseFlushInterval(1000);
    client->StartThread();
    ASSERT_TRUE(kltest::WaitUntil([&] { return !open->Flushes().empty(); }));
    client->Stop(false);
    const auto flushes = open->Flushes();
    EXPECT_TRUE(std::all_of(flushes.begin(), flushes.end(), [](int i) { return i == 300; }));
    EXPECT_TRUE(closed->Flushes().empty());
    EXPECT_EQ(open->CloseReasons(), std::vector<int>{0});
    client->RefreshViews();
    EXPECT_EQ(open->Refreshes(), 1);
}

TEST_F(CClientTest, AnIdleThreadSleepsUntilACommandAMovedMouseOrAStopWakesIt)
{
    auto client = MakeClient();
    auto tab = std::make_shared<kltest::RecordingClientTab>();
    // A moved position waits through the first three flushes.
    tab->KeepPendingFor(3);
    client->AddClientTab(tab);
    client->StartThread();
    ASSERT_TRUE(kltest::WaitUntil([&] { return tab->Flushes().size() == 4; }));
    // Nothing waits: a thread that polled would flush every 5 ms meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(tab->Flushes().size(), 4u);

    // The queued command wakes the thread, which routes it and flushes.
    socket->Deliver(PartnerCommand(19));
    ASSERT_TRUE(
        kltest::WaitUntil([&] { return client->Routed() == std::vector<std::uint8_t>{19}; }));
    ASSERT_TRUE(kltest::WaitUntil([&] { return tab->Flushes().size() >= 5; }));
    const std::size_t afterCommand = tab->Flushes().size();
    client->WakeClientThread();
    ASSERT_TRUE(kltest::WaitUntil([&] { return tab->Flushes().size() > afterCommand; }));

    const auto stopping = std::chrono::steady_clock::now();
    client->Stop(false);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(2));
    EXPECT_EQ(tab->CloseReasons(), std::vector<int>{0});
}

TEST_F(CClientTest, ConcurrentStopsOfAnIdleSessionJoinItsThreadAndCloseOnce)
{
    auto client = MakeClient();
    client->Init();
    client->StartThread();
    std::vector<std::thread> stoppers;
    for (int i = 0; i < 4; ++i)
    {
        stoppers.emplace_back([&] { client->Stop(true); });
    }
    for (auto& stopper : stoppers)
    {
        stopper.join();
    }
    client->WaitForThreadEnd();
    client->Stop(false);
    client->Close();
    EXPECT_EQ(removals, 1);
    const auto removal = SentOf(endpoint->TakeSent(), 5, 6);
    ASSERT_EQ(removal.size(), 1u);
    // Forced: the meeting ends with it.
    EXPECT_EQ(removal[0].command.GetParamUChar(100).second, 1);
    EXPECT_FALSE(client->IsInputAllowed());
    EXPECT_FALSE(client->GetActivityObserver());
}

TEST_F(CClientTest, AStopFromTheClientThreadItselfClosesWithoutJoining)
{
    class StopsItself : public RoutingRecorder
    {
    public:
        static std::shared_ptr<StopsItself> Make(std::shared_ptr<klshared::CConnectParam> param)
        {
            std::shared_ptr<StopsItself> client(new StopsItself(std::move(param)));
            client->SetSelfReference(client);
            return client;
        }

    protected:
        using RoutingRecorder::RoutingRecorder;
        void Received_KLCommand(const std::shared_ptr<BCommand>&) override { Stop(false); }
    };
    auto client = StopsItself::Make(param);
    client->SetPseudoSocket(socket);
    client->SetRemovedCallback([this](const std::shared_ptr<CClient>&) { ++removals; });
    client->StartThread();
    socket->Deliver(PartnerCommand(19));
    client->WaitForThreadEnd();
    EXPECT_EQ(removals, 1);
}

TEST_F(CClientTest, PlaybackAndMeetingsTakeNoLocalInputAndShowTheRemoteCursor)
{
    for (const std::uint32_t mode : {7u, 9u})
    {
        param->connectionMode = mode;
        auto client = MakeClient();
        client->Init();
        EXPECT_FALSE(client->IsInputAllowed()) << mode;
        EXPECT_TRUE(client->IsRemoteCursorShown()) << mode;
    }
}

TEST_F(CClientTest, TheThreadWaitsForTheParticipantsWhenThePartnerSynchronisesThem)
{
    param->participantSynchronisation = true;
    auto client = MakeClient();
    client->StartParticipantManager();
    client->Init();
    client->StartThread();
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            const auto names = client->GetActivityObserver()->GetActivities().names;
            return std::find(names.begin(), names.end(), L"Synchronizing Participants") !=
                   names.end();
        }));
    // Nothing is read before the participants are known.
    EXPECT_TRUE(SentOf(endpoint->TakeSent(), 65, 4).empty());
    client->NotifyParticipantManagerSynchronised();
    ASSERT_TRUE(kltest::WaitUntil([&] { return !SentOf(endpoint->TakeSent(), 65, 4).empty(); }));
    client->Stop(false);
}

// A successful login hands its session to the manager, whose creator starts
// a running controller; the shutdown stops it.
TEST_F(CClientTest, ALoginsSessionBecomesARunningControllerUntilShutdown)
{
    auto manager = std::make_shared<SessionManagerClient>();
    ClientSessions sessions;
    manager->SetClientSessionFactory(
        [&](const auto& pseudo, const auto& connectParam, bool directionChange)
        { sessions.CreateSession(pseudo, connectParam, directionChange); });
    manager->CreateClientSession(socket, param, false);

    ASSERT_TRUE(kltest::WaitUntil([&] { return !SentOf(endpoint->TakeSent(), 65, 4).empty(); }));
    const auto client = sessions.FindSession(kSession);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->GetActivityObserver()->GetActivities().names,
              std::vector<std::wstring>{L"Initializing Session"});
    EXPECT_EQ(client->GetMyParticipantIdentifier().GetLow(), kSession);

    sessions.StopAll();
    EXPECT_TRUE(sessions.GetSessions().empty());
    EXPECT_FALSE(sessions.FindSession(kSession));
}

// A session that closed by itself lets its manager go of the controller
// while the client thread still holds it; that thread may release it last
// and report its end there. The shutdown joins it: once StopAll returns, the
// controller is gone and its end was reported.
TEST_F(CClientTest, TheShutdownWaitsForTheThreadOfASessionThatClosedBefore)
{
    ClientSessions sessions;
    std::weak_ptr<CClient> controller = sessions.CreateSession(socket, param, false);
    ASSERT_TRUE(kltest::WaitUntil([&] { return !SentOf(endpoint->TakeSent(), 65, 4).empty(); }));
    // The end of the stream ends the thread, which closes the session.
    socket->Deliver(PartnerCommand(0));
    ASSERT_TRUE(kltest::WaitUntil([&] { return !sessions.FindSession(kSession); }));

    sessions.StopAll();
    EXPECT_TRUE(controller.expired());
    EXPECT_EQ(SentOf(endpoint->TakeSent(), 4, 2).size(), 1u);
}

TEST_F(CClientTest, TheUserEndsTheSessionUnlessADirectionChangeWasAgreed)
{
    struct Case
    {
        const char* name;
        std::uint32_t mode;
        bool leaveThread;
        bool force;
        bool removal;
        bool socketClosed;
    };
    const Case cases[] = {
        {"remote control", 1, false, true, true, true},
        {"remote support", 10, false, false, false, true},
        {"direction change agreed", 1, true, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        param->connectionMode = c.mode;
        auto fresh = klshared::CPseudoSocket::Create();
        fresh->SetSocketID(kSession);
        removals = 0;
        auto client = RoutingRecorder::Make(param);
        client->SetRemovedCallback([this](const std::shared_ptr<CClient>&) { ++removals; });
        client->AttachPseudoSocket(fresh, false);
        EXPECT_NE(fresh->GetStartTime(), 0u);
        client->SetLeaveThread(c.leaveThread);
        endpoint->TakeSent();
        client->CloseByUser(c.force);
        const auto removal = SentOf(endpoint->TakeSent(), 5, 6);
        ASSERT_EQ(removal.size(), c.removal ? 1u : 0u);
        if (c.removal)
        {
            EXPECT_EQ(removal[0].command.HasParam(100), c.force);
            EXPECT_FALSE(removal[0].command.HasParam(101));
        }
        EXPECT_EQ(fresh->IsClosed(), c.socketClosed);
        // The thread never ran: the controller is dismantled at once.
        EXPECT_EQ(removals, c.leaveThread ? 0 : 1);
    }
}

TEST_F(CClientTest, WidgetsWaitForTheConnectionInformationAndTheScreenRefreshIsAddressed)
{
    auto client = MakeClient();
    for (const int type : {1, 2, 128, 1024})
    {
        EXPECT_EQ(client->GetWidgetSupport(type), 2) << type;
    }
    client->SetConnectionInfoArrived(true);
    EXPECT_EQ(client->GetWidgetSupport(1), 1);
    EXPECT_EQ(client->GetWidgetSupport(2), 0);
    param->connectionMode = 9;
    EXPECT_EQ(client->GetWidgetSupport(2), 1);

    const klhelper::ParticipantIdentifier partner(300, kSession);
    client->SetParticipantIdentifier(partner);
    endpoint->TakeSent();
    EXPECT_TRUE(client->RefreshRemoteScreen());
    const auto refresh = SentOf(endpoint->TakeSent(), 18, 4);
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0].command.GetParamUInt(245).second, 1u);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(refresh[0].command.GetParam(247)),
              partner);
    EXPECT_EQ(refresh[0].command.GetParamUInt(251).second, 136u);
}

TEST_F(CClientTest, TheSessionsSynchronisationEventWakesTheWaitingThread)
{
    param->participantSynchronisation = true;
    auto client = MakeClient();
    client->StartParticipantManager();
    client->Init();
    client->StartThread();
    auto other = std::make_shared<klshared::CEventProperties>();
    other->SetInt(klshared::PROPERTY_SESSION_ID, 1);
    klshared::CEventHub::GetInstance()->RaiseEvent(
        klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, other);
    auto own = std::make_shared<klshared::CEventProperties>();
    own->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(kSession));
    klshared::CEventHub::GetInstance()->RaiseEvent(
        klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, own);
    ASSERT_TRUE(kltest::WaitUntil([&] { return !SentOf(endpoint->TakeSent(), 65, 4).empty(); }));
    client->Stop(false);
}

}  // namespace
}  // namespace klgui
