#include "gui/server/MultipleSessionManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/mainwindow/IMainWindow.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/session/SessionDirectionCommands.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/manager/ClientSessions.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerGUI.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/connect/CConnectParam.h"
#include "tests/gui/server/IncomingTestSupport.h"
#include "tests/gui/server/WidgetTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/media/RecordingRemoteAudioReceiver.h"

namespace kltest
{
namespace
{

using klhelper::BCommand;

class RestoringMainWindow : public IMainWindow
{
public:
    void ShowWindow() override {}
    bool IsVisible() const override { return true; }
    void Shutdown() override {}
    void Minimize() override {}
    void Restore() override { ++restored; }
    int restored = 0;
};

struct OutgoingCreation
{
    std::shared_ptr<klshared::CPseudoSocket> socket;
    std::shared_ptr<klshared::CConnectParam> param;
    bool directionChange = false;
};

class MultipleSessionManagerTest : public IncomingFixture
{
protected:
    MultipleSessionManagerTest()
        : hadOutgoingManager(klgui::SessionManagerClient::Peek() != nullptr),
          hadOutgoingSessions(klgui::ClientSessions::Peek() != nullptr),
          directions(klgui::MultipleSessionManager::GetInstance())
    {
        klgui::SessionManagerClient::GetInstance()->SetClientSessionFactory(
            [this](const std::shared_ptr<klshared::CPseudoSocket>& socket,
                   const std::shared_ptr<klshared::CConnectParam>& param, bool directionChange) {
                created.push_back({socket, param, directionChange});
            });
    }
    ~MultipleSessionManagerTest() override
    {
        klgui::SessionManagerClient::GetInstance()->SetClientSessionFactory(nullptr);
        if (const auto outgoing = klgui::ClientSessions::Peek())
        {
            outgoing->StopAll();
            for (const auto& client : outgoing->GetSessions())
            {
                outgoing->Remove(client);
            }
        }
        directions->Shutdown();
        // Other tests rely on the outgoing side's objects being absent.
        if (!hadOutgoingSessions)
        {
            klgui::ClientSessions::Release();
        }
        if (!hadOutgoingManager)
        {
            klgui::SessionManagerClient::Release();
        }
    }

    static std::shared_ptr<BCommand> DirectionChange(std::uint32_t sessionID, std::uint32_t process)
    {
        using namespace klhelper::sessiondirection::change;
        auto command = std::make_shared<BCommand>(kType, kClass, nullptr);
        command->AddParamUInt(klhelper::ipclink::ParamSessionId, sessionID);
        command->AddParamUInt(kParamConnectedProcess, process);
        return command;
    }

    // An outgoing controller whose thread ended for an agreed change of
    // direction: the session goes on, its socket open.
    std::shared_ptr<klgui::CClient> OutgoingSession(std::uint32_t sessionID, std::uint32_t mode)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = sessionID;
        param->connectionMode = mode;
        const auto socket = klshared::CPseudoSocket::GetOrCreate(sessionID);
        auto client = klgui::ClientSessions::GetInstance()->CreateSession(socket, param, false);
        client->SetLeaveThread(true);
        client->Stop(false);
        client->WaitForThreadEnd();
        socket->SetEnabled(false);
        endpoint->TakeSent();
        return client;
    }

    const bool hadOutgoingManager;
    const bool hadOutgoingSessions;
    std::shared_ptr<klgui::MultipleSessionManager> directions;
    std::vector<OutgoingCreation> created;
};

TEST_F(MultipleSessionManagerTest, OnlyDirectionChangesAreTakenAndUnknownSidesAreLogged)
{
    LogFileCapture log;
    const auto session = Announce(500);
    EXPECT_FALSE(directions->HandleIpcCommand(std::make_shared<BCommand>(9, 1, nullptr)));
    EXPECT_FALSE(directions->HandleIpcCommand(std::make_shared<BCommand>(5, 2, nullptr)));
    EXPECT_TRUE(directions->HandleIpcCommand(DirectionChange(0, 4)));
    EXPECT_TRUE(directions->HandleIpcCommand(DirectionChange(500, 3)));
    EXPECT_TRUE(log.Contains("Session_DirectionChange_ConnectedProcess=3"));
    mainThread.RunAll();
    EXPECT_EQ(manager->FindServerThreadInfo(500), session);
    EXPECT_TRUE(created.empty());
}

TEST_F(MultipleSessionManagerTest, AChangeToTheOutgoingSideIsCarriedOutOnTheMainThread)
{
    LogFileCapture log;
    EXPECT_TRUE(directions->HandleIpcCommand(DirectionChange(501, 4)));
    EXPECT_FALSE(log.Contains("ServerThreadInfo not found!"));
    mainThread.RunAll();
    EXPECT_TRUE(log.Contains("CServerGUI::SessionDirectionChange(): ServerThreadInfo not found!"));

    auto session = Announce(502, 1, 5020);
    FromPartner(session, PartnerCommand(7));
    server->SetShowClientOnNextPresentation(false);
    const auto socket = session->GetPseudoSocket();
    const auto param = session->GetConnectParam();
    const auto recorder = RecorderOf(0);
    recorder->recording = true;
    session.reset();
    endpoint->TakeSent();

    auto command = DirectionChange(502, 4);
    AddByteParam(*command, 7, 1);
    EXPECT_TRUE(directions->HandleIpcCommand(command));
    EXPECT_TRUE(manager->FindServerThreadInfo(502));
    EXPECT_TRUE(created.empty());

    mainThread.RunAll();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].socket, socket);
    EXPECT_EQ(created[0].param, param);
    EXPECT_TRUE(created[0].directionChange);
    EXPECT_EQ(param->directionChanged, 2u);
    EXPECT_FALSE(manager->FindServerThreadInfo(502));
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_EQ(recorder->sessionEnds, 1);
    EXPECT_TRUE(server->GetShowClientOnNextPresentation());
    EXPECT_EQ(klgui::CConnectionHistoryManager::GetInstance()->GetEntries().at(0).stateFlag, true);

    // The old object ended: the service hears that the change is complete,
    // and nothing about a closed session.
    namespace direction = klhelper::sessiondirection::change;
    const auto finished = TakeSentOf(direction::kType, direction::kClass);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].mask, 1u);
    EXPECT_EQ(finished[0].command.GetParamUInt(klhelper::ipclink::ParamSessionId).second, 502u);
    EXPECT_EQ(finished[0].command.GetParamUInt(direction::kParamKind).second,
              direction::kKindEnded);
    EXPECT_TRUE(TakeSentOf(4, 2).empty());
    EXPECT_TRUE(log.Contains("DC: ServerThreadInfo stopped on direction change"));
}

TEST_F(MultipleSessionManagerTest, AChangeToTheIncomingSideMakesTheNewObjectAtOnce)
{
    LogFileCapture log;
    EXPECT_TRUE(directions->HandleIpcCommand(DirectionChange(510, 2)));
    EXPECT_TRUE(log.Contains("CServerGUI::SessionDirectionChange(): Client not found!"));
    EXPECT_FALSE(manager->HasSessions());

    const auto client = OutgoingSession(511, 1);
    EXPECT_TRUE(directions->HandleIpcCommand(DirectionChange(511, 2)));
    const auto session = manager->FindServerThreadInfo(511);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->GetPseudoSocket(), client->GetPseudoSocket());
    EXPECT_EQ(session->GetConnectParam(), client->GetConnectParam());
    EXPECT_EQ(session->GetConnectParam()->directionChanged, 2u);
    // Until the main thread's step the old object is there as well.
    EXPECT_EQ(directions->FindServerClientBase(511), client);

    mainThread.RunAll();
    EXPECT_FALSE(klgui::ClientSessions::GetInstance()->FindSession(511));
    EXPECT_EQ(directions->FindServerClientBase(511), session);
    EXPECT_TRUE(session->GetPseudoSocket()->IsEnabled());
    EXPECT_EQ(RecorderOf(0)->autoStarts, 2);

    // The new object takes the partner's commands.
    FromPartner(session, PartnerCommand(2));
    EXPECT_EQ(RecorderOf(0)->RecordedTypes(), std::vector<int>{2});
}

TEST_F(MultipleSessionManagerTest, AMeetingChangedToTheIncomingSideKeepsTheOldObjectsWidgets)
{
    auto client = OutgoingSession(520, 9);
    EXPECT_TRUE(directions->HandleIpcCommand(DirectionChange(520, 2)));
    mainThread.RunAll();
    EXPECT_TRUE(manager->FindServerThreadInfo(520));
    EXPECT_EQ(klgui::ClientSessions::GetInstance()->FindSession(520), client);

    // Quitting while this side presents: the outgoing controller, whose
    // thread ended with the change, ends with the sessions and not at the
    // program's exit after what it uses.
    const std::weak_ptr<klgui::CClient> left = client;
    client.reset();
    klgui::ClientSessions::GetInstance()->StopAll();
    EXPECT_EQ(klgui::ClientSessions::GetInstance()->FindSession(520), nullptr);
    EXPECT_TRUE(left.expired());
}

TEST_F(MultipleSessionManagerTest, TheLastSessionsEndRestoresTheMainWindowForADirection)
{
    const auto mainWindow = std::make_shared<RestoringMainWindow>();
    SetMainWindow(mainWindow);
    auto end = [](int direction)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(1000, 1);
        if (direction != 0)
        {
            properties->SetInt(1039, direction);
        }
        klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_SESSION_END, properties);
    };
    const std::vector<std::pair<int, int>> cases = {{0, 0}, {3, 0}, {1, 1}, {2, 2}};
    for (const auto& [direction, restored] : cases)
    {
        end(direction);
        mainThread.RunAll();
        EXPECT_EQ(mainWindow->restored, restored) << direction;
    }
    Announce(530);
    end(1);
    mainThread.RunAll();
    EXPECT_EQ(mainWindow->restored, 2);
    SetMainWindow(nullptr);
}

TEST_F(MultipleSessionManagerTest, LookupsAndBroadcastsCoverBothSides)
{
    const auto outgoing = OutgoingSession(540, 1);
    outgoing->GetPseudoSocket()->SetEnabled(true);
    const auto incoming = Announce(541);
    endpoint->TakeSent();
    EXPECT_EQ(directions->FindServerClientBase(540), outgoing);
    EXPECT_EQ(directions->FindServerClientBase(541), incoming);
    EXPECT_FALSE(directions->FindServerClientBase(542));
    EXPECT_EQ(directions->GetPseudoSocketOfSession(541), incoming->GetPseudoSocket());
    EXPECT_EQ(directions->GetParticipantManagerOfSession(540), outgoing->GetParticipantManager());
    EXPECT_TRUE(directions->HasAnySession());
    EXPECT_EQ(directions->ListServerClientBases(),
              (std::vector<std::shared_ptr<klshared::CServerClientBase>>{outgoing, incoming}));

    EXPECT_TRUE(directions->BroadcastCommand(BCommand(55, 2u)));
    std::vector<std::uint32_t> sessions;
    for (const auto& sent : TakeSentOf(55, 4))
    {
        sessions.push_back(sent.command.GetParamUInt(252).second);
    }
    EXPECT_EQ(sessions, (std::vector<std::uint32_t>{540, 541}));
}

// --- Widgets and presentations across both sides.

class SessionHandOverTest : public MultipleSessionManagerTest
{
protected:
    // Outgoing controllers made by a change of direction are real ones,
    // with the panel given here.
    void MakeRealOutgoingSessions()
    {
        klgui::SessionManagerClient::GetInstance()->SetClientSessionFactory(
            [this](const std::shared_ptr<klshared::CPseudoSocket>& socket,
                   const std::shared_ptr<klshared::CConnectParam>& param, bool directionChange)
            {
                auto client = klgui::ClientSessions::GetInstance()->CreateSession(socket, param,
                                                                                  directionChange);
                client->SetLeaveThread(true);
                client->Stop(false);
                client->WaitForThreadEnd();
                // What plays the partner's sound once the new side starts it.
                client->SetRemoteAudioReceiver(
                    std::make_shared<kltest::RecordingRemoteAudioReceiver>());
                GivePanel(*client, outgoingControl);
            });
    }
    // A widget of the owner's, in `control` when given.
    std::shared_ptr<RecordingWidget> Widget(
        klgui::WidgetType type, const std::shared_ptr<klgui::CServerClientBaseGUI>& owner,
        const std::shared_ptr<klgui::IControl>& control = nullptr)
    {
        auto widget = widgets.Make(type, owner, control);
        EXPECT_TRUE(widget);
        kept.push_back(widget);
        return widget;
    }
    // The outgoing session's panel, as its controller and its session base
    // know it.
    static void GivePanel(klgui::CClient& client, const std::shared_ptr<klgui::IControl>& panel)
    {
        client.SetControl(panel);
        client.SetControlPanel(panel);
    }

    ManagedWidgets widgets;
    std::shared_ptr<ListControl> outgoingControl = std::make_shared<ListControl>();
    std::vector<std::shared_ptr<RecordingWidget>> kept;
};

TEST_F(SessionHandOverTest, AChangeToTheOutgoingSideHandsThePanelsWidgetsOver)
{
    MakeRealOutgoingSessions();
    const auto panel = klgui::CServerControl::GetOrCreateInstance();
    auto session = Announce(600, 1);
    const auto chat = Widget(1, session, panel);
    const auto backMonitor = Widget(64, session, panel);
    outgoingControl->CreateView("Outgoing");
    outgoingControl->Show();

    EXPECT_TRUE(directions->HandleIpcCommand(DirectionChange(600, 4)));
    mainThread.RunAll();
    const auto client = klgui::ClientSessions::GetInstance()->FindSession(600);
    ASSERT_TRUE(client);
    EXPECT_FALSE(manager->FindServerThreadInfo(600));
    session.reset();
    // The only incoming session: the new side takes its widgets.
    for (const auto& widget : {chat, backMonitor})
    {
        SCOPED_TRACE(widget->GetType());
        EXPECT_EQ(widget->GetSession(), client);
        EXPECT_EQ(widget->GetSessionKind(), klgui::kSessionKindOutgoing);
        EXPECT_EQ(widget->GetControl(), outgoingControl);
    }
    // The back monitor stops showing this computer's screen.
    EXPECT_EQ(backMonitor->Count("Refresh(0)"), 1);
    EXPECT_EQ(chat->Count("Refresh(0)"), 0);
    EXPECT_TRUE(client->IsRemoteAudioEnabled());
    EXPECT_EQ(outgoingControl->GetShowCount(), 2);  // brought forward
    const auto views = outgoingControl->GetWidgetViews();
    EXPECT_EQ(views.size(), 2u);
    for (const auto& widget : {chat, backMonitor})
    {
        EXPECT_NE(std::find(views.begin(), views.end(), widget), views.end());
    }
}

TEST_F(SessionHandOverTest, AChangeToTheOutgoingSideLeavesTheWidgetsOfSeveralSessions)
{
    MakeRealOutgoingSessions();
    const auto panel = klgui::CServerControl::GetOrCreateInstance();
    auto session = Announce(610, 1);
    Announce(611, 1);
    const auto chat = Widget(1, session, panel);

    EXPECT_TRUE(directions->HandleIpcCommand(DirectionChange(610, 4)));
    mainThread.RunAll();
    ASSERT_TRUE(klgui::ClientSessions::GetInstance()->FindSession(610));
    // The old session left the widget, which went to no one.
    session.reset();
    EXPECT_TRUE(SessionIDsOf(*chat).empty());
    EXPECT_EQ(chat->GetSessionKind(), klgui::kSessionKindIncoming);
    EXPECT_EQ(chat->GetControl(), panel);
    EXPECT_EQ(outgoingControl->GetShowCount(), 0);
}

TEST_F(SessionHandOverTest, AChangeToTheIncomingSideMovesOnlyARemoteControlSessionsWidgets)
{
    const auto panel = klgui::CServerControl::GetOrCreateInstance();
    for (const std::uint32_t mode : {1u, 9u})
    {
        SCOPED_TRACE(mode);
        const std::uint32_t sessionID = 620 + mode;
        const auto client = OutgoingSession(sessionID, mode);
        const auto control = std::make_shared<ListControl>();
        GivePanel(*client, control);
        client->EnableRemoteAudio();
        const auto chat = Widget(1, client, control);
        const auto backMonitor = Widget(64, client, control);

        EXPECT_TRUE(directions->HandleIpcCommand(DirectionChange(sessionID, 2)));
        mainThread.RunAll();
        EXPECT_FALSE(client->IsRemoteAudioEnabled());
        EXPECT_EQ(backMonitor->Count("Refresh(0)"), 1);
        const auto incoming = manager->FindServerThreadInfo(sessionID);
        ASSERT_TRUE(incoming);
        if (mode == 1)
        {
            EXPECT_EQ(SessionIDsOf(*chat), std::vector<std::uint32_t>{sessionID});
            EXPECT_EQ(chat->GetSession(), incoming);
            EXPECT_EQ(chat->GetSessionKind(), klgui::kSessionKindIncoming);
            EXPECT_EQ(chat->GetControl(), panel);
            EXPECT_FALSE(klgui::ClientSessions::GetInstance()->FindSession(sessionID));
            const auto views = panel->GetWidgetViews();
            EXPECT_NE(std::find(views.begin(), views.end(), chat), views.end());
        }
        else
        {
            EXPECT_EQ(chat->GetSession(), client);
            EXPECT_EQ(chat->GetControl(), control);
            EXPECT_EQ(klgui::ClientSessions::GetInstance()->FindSession(sessionID), client);
        }
    }
}

TEST_F(SessionHandOverTest, AMeetingThisSidePresentsToDrawsWithThePanelsWhiteboard)
{
    LogFileCapture log;
    const auto client = OutgoingSession(650, 9);
    const auto control = std::make_shared<ListControl>();
    GivePanel(*client, control);
    const auto whiteboard = Widget(128, client, control);
    EXPECT_TRUE(directions->HandleIpcCommand(DirectionChange(650, 2)));
    mainThread.RunAll();
    const auto incoming = manager->FindServerThreadInfo(650);
    ASSERT_TRUE(incoming);
    settings.Set(L"Current_Session_State", klhelper::PropertyValue(1));
    const std::size_t made = widgets.Count();

    // The partners' drawings go to the whiteboard of the panel the meeting
    // goes on in, whose overlay shows them; the incoming side makes none of
    // its own.
    for (int drawing = 1; drawing <= 2; ++drawing)
    {
        incoming->Received_KLCommand(PartnerCommand(60));
        EXPECT_EQ(log.CountContaining("Widget 128: ReceivedDrawCommand not implemented"),
                  static_cast<std::size_t>(drawing));
    }
    EXPECT_EQ(widgets.Count(), made);
    EXPECT_EQ(whiteboard->GetSession(), client);
}

TEST_F(SessionHandOverTest, APresentationMovesTheOutgoingWidgetsToTheIncomingSession)
{
    server->Initialize();
    const auto panel = klgui::CServerControl::GetOrCreateInstance();
    const auto incoming = Announce(630, 9);
    const auto client = OutgoingSession(630, 9);
    const auto alone = OutgoingSession(631, 9);
    const auto control = std::make_shared<ListControl>();
    GivePanel(*client, control);
    const auto chat = Widget(1, client, control);
    chat->Clear();
    panel->Close();
    ASSERT_FALSE(panel->IsShown());

    settings.Set(L"PresentationRunning", klhelper::PropertyValue(true));
    EXPECT_EQ(chat->GetSession(), client);
    mainThread.RunAll();
    EXPECT_EQ(chat->GetSession(), incoming);
    EXPECT_EQ(chat->GetControl(), panel);
    // Detached once: the outgoing session's release finds it gone.
    EXPECT_EQ(chat->Count("OnSessionRemoved"), 1);
    EXPECT_FALSE(klgui::ClientSessions::GetInstance()->FindSession(630));
    EXPECT_EQ(klgui::ClientSessions::GetInstance()->FindSession(631), alone);
    EXPECT_TRUE(panel->IsShown());
    const auto views = panel->GetWidgetViews();
    EXPECT_NE(std::find(views.begin(), views.end(), chat), views.end());
}

TEST_F(SessionHandOverTest, MeetingPresentationStatesShowAndHideTheTabs)
{
    const auto meeting = OutgoingSession(640, 9);
    const auto remote = OutgoingSession(641, 1);
    const struct
    {
        bool showNext;
        int state;
        bool visible;
    } cases[] = {{false, 2, false}, {false, 0, true}, {false, 1, false},
                 {true, 1, true},   {true, 2, false}, {true, 0, true}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.state);
        server->SetShowClientOnNextPresentation(entry.showNext);
        server->PostMeetingPresentationState(640, entry.state);
        server->PostMeetingPresentationState(641, 2);
        EXPECT_EQ(meeting->GetPresentationState(), 2);  // posted, not yet applied
        mainThread.RunAll();
        EXPECT_EQ(meeting->GetPresentationState(), entry.state);
        EXPECT_EQ(meeting->AreTabViewsVisible(), entry.visible);
        EXPECT_FALSE(server->GetShowClientOnNextPresentation());
        meeting->SetPresentationState(2);
    }
    EXPECT_TRUE(remote->AreTabViewsVisible());
}

}  // namespace
}  // namespace kltest
