#include "gui/widgets/manager/CWidgetManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/control/CControlMac.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/gui/ManualMainThread.h"
#include "tests/support/gui/RecordingWidget.h"

namespace
{

using klgui::CWidgetManager;
using klgui::kAllWidgetTypes;
using klgui::kWidgetTypeAudioConference;
using klgui::kWidgetTypeChat;
using klgui::kWidgetTypeSessionList;
using klgui::kWidgetTypeVideo;
using kltest::RecordingWidget;
using Calls = std::vector<std::string>;

constexpr std::uint32_t kRemoteControl = 1;
constexpr std::uint32_t kMeeting = 9;

class ManagerTestSession : public klgui::CServerClientBaseGUI
{
public:
    ManagerTestSession(std::uint32_t mode, int side, bool active)
        : CServerClientBaseGUI(MakeParam(mode)), m_side(side)
    {
        SetActive(active);
    }
    int GetEndpointSide() const override { return m_side; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }

private:
    static std::shared_ptr<klshared::CConnectParam> MakeParam(std::uint32_t mode)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->SetConnectionMode(mode);
        return param;
    }

    const int m_side;
};

// A panel that notes what the manager asks of it.
class ManagerTestPanel : public klgui::CControlMac
{
public:
    std::wstring GetName() const override { return L"Manager test panel"; }
    std::shared_ptr<klgui::CServerClientBaseGUI> GetSession() const override { return nullptr; }
    bool HasSession(std::uint32_t) const override { return false; }
    void CloseSessions(bool) override {}
    std::shared_ptr<klgui::IKLWidget> GetOrCreateWidget(int, bool, bool, bool) override
    {
        return nullptr;
    }
    void SetConnectionMode(std::uint32_t mode) override { StoreConnectionMode(mode); }
    void OnInstanceRequested() override {}
    std::vector<klgui::ControlMenuItem> GetMenuItems() const override { return {}; }

    void AddWidgetView(const std::weak_ptr<klgui::IKLWidgetView>& view, bool atFront) override
    {
        added.push_back({view.lock().get(), atFront});
    }
    void RemoveWidgetView(const std::weak_ptr<klgui::IKLWidgetView>& view) override
    {
        removed.push_back(view.lock().get());
    }
    void SortWidgets(const std::vector<std::shared_ptr<klgui::IKLWidgetView>>&) override
    {
        ++sorts;
    }
    bool IsMinimized() const override { return minimized; }
    void Show() override { ++shows; }

    struct Added
    {
        klgui::IKLWidgetView* view;
        bool atFront;
    };
    std::vector<Added> added;
    std::vector<klgui::IKLWidgetView*> removed;
    int sorts = 0;
    int shows = 0;
    bool minimized = false;
};

class WidgetManagerTest : public ::testing::Test
{
protected:
    WidgetManagerTest()
    {
        services.widgetState = [this](const klgui::CServerClientBaseGUI&, klgui::WidgetType)
        { return stateWord; };
        services.attachIncomingSessions = [this](const std::shared_ptr<klgui::IKLWidget>& widget,
                                                 int mask,
                                                 const std::weak_ptr<klgui::CServerClientBaseGUI>&)
        {
            attachMasks.push_back(mask);
            for (const auto& session : incomingSessions)
            {
                widget->AddSession(session);
            }
        };
        services.incomingPanel = [this] { return incomingPanel; };
        CWidgetManager::SetServices(services);
    }
    ~WidgetManagerTest() override { CWidgetManager::SetServices({}); }

    std::shared_ptr<ManagerTestSession> Session(std::uint32_t mode = kMeeting,
                                                int side = klgui::kSessionKindOutgoing,
                                                bool active = true)
    {
        auto session = std::make_shared<ManagerTestSession>(mode, side, active);
        session->SetControlPanel(panel);
        return session;
    }
    std::shared_ptr<klgui::IKLWidget> Client(klgui::WidgetType type,
                                             const std::shared_ptr<ManagerTestSession>& session)
    {
        return manager.CreateClientWidget(type, session, false, true, true, false);
    }
    static RecordingWidget& Recording(const std::shared_ptr<klgui::IKLWidget>& widget)
    {
        return dynamic_cast<RecordingWidget&>(*widget);
    }

    kltest::ManualMainThread mainThread;
    kltest::RecordingWidgetFactory factory;
    CWidgetManager::Services services;
    std::uint32_t stateWord = 0;
    std::vector<int> attachMasks;
    std::vector<std::shared_ptr<klgui::CServerClientBaseGUI>> incomingSessions;
    std::shared_ptr<ManagerTestPanel> panel = std::make_shared<ManagerTestPanel>();
    std::shared_ptr<ManagerTestPanel> incomingPanel;
    CWidgetManager manager;
};

TEST_F(WidgetManagerTest, WithoutASessionNothingIsMade)
{
    EXPECT_EQ(Client(kWidgetTypeChat, nullptr), nullptr);
    EXPECT_EQ(factory.MadeCount(), 0u);
    EXPECT_TRUE(manager.GetWidgetsOfType(kAllWidgetTypes).empty());
}

// The video widget (and the audio conference) of a session is made once; a
// chat widget is made for every request.
TEST_F(WidgetManagerTest, OnlyVideoAndAudioConferenceWidgetsAreReused)
{
    struct Case
    {
        klgui::WidgetType type;
        bool reused;
    };
    const Case cases[] = {
        {kWidgetTypeVideo, true}, {kWidgetTypeAudioConference, true}, {kWidgetTypeChat, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        const auto session = Session();
        const auto first = Client(c.type, session);
        const auto second = Client(c.type, session);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first == second, c.reused);
        EXPECT_TRUE(first->IsSessionAttached(session));
        EXPECT_EQ(manager.GetWidgetsOfSession(session, c.type).size(), c.reused ? 1u : 2u);
        // Without a session the first widget of the type answers.
        EXPECT_EQ(manager.GetWidget(c.type, nullptr), manager.GetWidgetsOfType(c.type).front());
        EXPECT_EQ(first->GetSessionKind(), klgui::kSessionKindOutgoing);
    }
    // Another session gets its own video widget.
    const auto other = Session();
    EXPECT_NE(Client(kWidgetTypeVideo, other), manager.GetWidgetsOfType(kWidgetTypeVideo).front());
}

// An outgoing session asks its partner; the audio conference needs
// capability 29 or 30 (a meeting has 30), and nothing is known while the
// session is not active. The incoming side does not ask.
TEST_F(WidgetManagerTest, APartnerWithoutVoiceGetsTheBoxInsteadOfAnAudioConference)
{
    const std::string boxTitle =
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_BUDDY_OLDVERSION"));
    const auto boxes = [&boxTitle]
    {
        int count = 0;
        for (const auto& window : klplatform::HeadlessWindow::All())
        {
            count += window->IsVisible() && window->GetTitle() == boxTitle;
        }
        return count;
    };
    struct Case
    {
        const char* name;
        klgui::WidgetType type;
        std::uint32_t mode;
        int side;
        bool active;
        bool made;
    };
    const Case cases[] = {
        {"remote control, active", kWidgetTypeAudioConference, kRemoteControl,
         klgui::kSessionKindOutgoing, true, false},
        {"not yet active", kWidgetTypeAudioConference, kRemoteControl, klgui::kSessionKindOutgoing,
         false, true},
        {"meeting", kWidgetTypeAudioConference, kMeeting, klgui::kSessionKindOutgoing, true, true},
        {"chat", kWidgetTypeChat, kRemoteControl, klgui::kSessionKindOutgoing, true, true},
        {"incoming side", kWidgetTypeAudioConference, kRemoteControl, klgui::kSessionKindIncoming,
         true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log;
        const int boxesBefore = boxes();
        const auto session = Session(c.mode, c.side, c.active);
        const auto widget = manager.CreateWidgetByType(c.type, panel, session, false);
        EXPECT_EQ(widget != nullptr, c.made);
        EXPECT_EQ(boxes() - boxesBefore, c.made ? 0 : 1);
        EXPECT_EQ(log.Contains("Partner does not support this widget. ( widgetType = 2)"), !c.made);
        if (c.side == klgui::kSessionKindOutgoing)
        {
            EXPECT_EQ(Client(c.type, session) != nullptr, c.made);
            EXPECT_EQ(log.Contains("Client-Widget 2 could not be created"), !c.made);
        }
    }
    EXPECT_TRUE(manager.GetWidgetsOfType(kAllWidgetTypes).size() == 3u);
}

TEST_F(WidgetManagerTest, ATypeWithoutAWidgetIsLoggedAndNothingListed)
{
    kltest::RecordingWidgetFactory chatOnly({kWidgetTypeChat});
    kltest::LogFileCapture log;
    EXPECT_EQ(Client(kWidgetTypeSessionList, Session()), nullptr);
    EXPECT_TRUE(log.Contains("Widget Type 256 not implemented!"));
    EXPECT_TRUE(log.Contains("Client-Widget 256 could not be created"));
    EXPECT_TRUE(manager.GetWidgetsOfType(kAllWidgetTypes).empty());
    // The pending mark went with the failed call.
    EXPECT_NE(manager.CreateClientWidget(kWidgetTypeChat, Session(), false, true, true, true),
              nullptr);
}

// What ShowWidget does with a view that is visible and expanded, hidden, or
// collapsed, for the flags callers pass.
TEST_F(WidgetManagerTest, ShowWidgetUnhidesExpandsAndFlashesAsItsFlagsSay)
{
    enum Start
    {
        kVisible,
        kHidden,
        kCollapsed
    };
    struct Case
    {
        int flags;
        Start start;
        Calls calls;
        bool sorted;
    };
    const Calls unhideFlash{"Unhide(0)", "FlashTitle(5)"};
    const Calls expandFlash{"ToggleExpansion", "FlashTitle(5)"};
    const Calls flash{"FlashTitle(5)"};
    const Case cases[] = {
        {24, kVisible, {}, false},          {24, kHidden, unhideFlash, true},
        {24, kCollapsed, {}, false},        {25, kVisible, {}, false},
        {25, kHidden, unhideFlash, true},   {25, kCollapsed, expandFlash, true},
        {5, kVisible, flash, false},        {5, kHidden, unhideFlash, true},
        {5, kCollapsed, expandFlash, true}, {4, kVisible, flash, false},
        {4, kHidden, unhideFlash, true},    {4, kCollapsed, flash, false},
        {0, kVisible, {}, false},           {0, kHidden, {"Unhide(0)"}, true},
        {0, kCollapsed, {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", start " << c.start);
        auto widget = RecordingWidget::Make(kWidgetTypeChat, panel, c.start == kCollapsed);
        widget->SetHiddenState(c.start == kHidden);
        widget->Clear();
        const int sortsBefore = panel->sorts;
        manager.ShowWidget(widget, c.flags);
        EXPECT_EQ(widget->Calls(), c.calls);
        EXPECT_EQ(panel->sorts - sortsBefore, c.sorted ? 1 : 0);
        EXPECT_FALSE(widget->IsHidden());
    }
}

// From another thread the unhiding and hiding are posted to the main
// thread; a widget without a view is left alone.
TEST_F(WidgetManagerTest, ShowAndHideFromAnotherThreadPostTheViewWork)
{
    auto widget = RecordingWidget::Make(kWidgetTypeChat, panel, false);
    widget->SetHiddenState(true);
    std::thread([&] { manager.ShowWidget(widget, 0); }).join();
    EXPECT_TRUE(widget->IsHidden());
    EXPECT_EQ(mainThread.RunPending(), 1);
    EXPECT_FALSE(widget->IsHidden());

    std::thread([&] { manager.HideWidget(widget); }).join();
    EXPECT_EQ(mainThread.RunPending(), 1);
    EXPECT_TRUE(widget->IsHidden());
    manager.HideWidget(widget);
    EXPECT_EQ(widget->Count("Hide(0)"), 1);

    auto viewless = RecordingWidget::Make(kWidgetTypeChat, panel, true, false);
    manager.ShowWidget(viewless, 25);
    manager.HideWidget(viewless);
    EXPECT_TRUE(viewless->Calls().empty());
}

// The session's widget state word: bit 16 makes the view start collapsed,
// bit 24 keeps it hidden; the view goes into the panel, at the front when
// asked.
TEST_F(WidgetManagerTest, AClientWidgetFollowsTheSessionsWidgetState)
{
    struct Case
    {
        std::uint32_t state;
        bool atFront;
        bool collapsed;
        bool hidden;
    };
    const Case cases[] = {
        {0, false, false, false}, {1u << 16, true, true, false}, {1u << 24, false, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        stateWord = c.state;
        panel->added.clear();
        const auto widget =
            manager.CreateClientWidget(kWidgetTypeChat, Session(), c.atFront, false, true, false);
        ASSERT_NE(widget, nullptr);
        auto& recording = Recording(widget);
        EXPECT_EQ(recording.IsCollapsed(), c.collapsed);
        EXPECT_EQ(recording.IsHidden(), c.hidden);
        ASSERT_EQ(panel->added.size(), 1u);
        EXPECT_EQ(panel->added[0].view, widget->GetView().get());
        EXPECT_EQ(panel->added[0].atFront, c.atFront);
    }
}

// A session without a panel gets the client window's panel from the
// program, kept in the session.
TEST_F(WidgetManagerTest, ASessionWithoutAPanelGetsTheClientPanel)
{
    kltest::LogFileCapture log;
    int made = 0;
    services.makeClientPanel = [&](const std::shared_ptr<klgui::CServerClientBaseGUI>&)
    {
        ++made;
        return panel;
    };
    CWidgetManager::SetServices(services);
    const auto session = Session();
    session->SetControlPanel({});
    const auto widget = Client(kWidgetTypeChat, session);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(log.Contains("WidgetManager.CreateClientWidget: control window pointer is NULL"));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(session->GetControlPanel(), panel);
    EXPECT_EQ(widget->GetView()->GetControl(), panel);
}

// A widget's hook that runs while its type is being made (the video widget
// takes its session inside the factory) and asks for a widget of that type
// gets none, since it would wait for itself; another type is made.
TEST_F(WidgetManagerTest, ANestedRequestForTheTypeBeingMadeIsAnsweredEmpty)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    const auto session = Session();
    std::vector<std::shared_ptr<klgui::IKLWidget>> nested;
    factory.configure = [&](RecordingWidget& widget)
    {
        if (widget.GetType() != kWidgetTypeVideo || factory.MadeCount() > 0)
        {
            return;
        }
        widget.onSessionAdded = [&]
        {
            nested.push_back(
                manager.CreateClientWidget(kWidgetTypeVideo, session, false, true, true, true));
            nested.push_back(Client(kWidgetTypeVideo, session));
            nested.push_back(Client(kWidgetTypeChat, session));
        };
    };
    const auto outer = Client(kWidgetTypeVideo, session);
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(nested.size(), 3u);
    EXPECT_EQ(nested[0], nullptr);
    EXPECT_EQ(nested[1], nullptr);
    EXPECT_NE(nested[2], nullptr);
    EXPECT_EQ(log.CountContaining("widget type 8 is being made on this thread"), 1u);
    EXPECT_EQ(manager.GetWidgetsOfType(kWidgetTypeVideo),
              std::vector<std::shared_ptr<klgui::IKLWidget>>{outer});
    // Once the outer call ended the session's video widget is found again.
    EXPECT_EQ(Client(kWidgetTypeVideo, session), outer);
}

TEST_F(WidgetManagerTest, RemovingASessionDropsExactlyTheWidgetsLeftWithoutOne)
{
    const auto first = Session();
    const auto second = Session();
    auto chatOfFirst = Client(kWidgetTypeChat, first);
    const auto chatOfBoth = Client(kWidgetTypeChat, first);
    chatOfBoth->AddSession(second);
    auto videoOfFirst = Client(kWidgetTypeVideo, first);
    const auto chatOfSecond = Client(kWidgetTypeChat, second);
    const std::weak_ptr<klgui::IKLWidget> dropped = chatOfFirst;
    const std::weak_ptr<klgui::IKLWidget> droppedVideo = videoOfFirst;
    std::vector<std::shared_ptr<klgui::IKLWidget>> held{chatOfBoth, chatOfSecond};
    // The test lets go of what the manager drops.
    chatOfFirst.reset();
    videoOfFirst.reset();

    // Only chat widgets are asked first: the video widget keeps the session.
    manager.RemoveSessionFromWidgets(kWidgetTypeChat, first);
    EXPECT_TRUE(dropped.expired());
    EXPECT_FALSE(droppedVideo.expired());
    EXPECT_FALSE(chatOfBoth->IsSessionAttached(first));
    EXPECT_TRUE(chatOfBoth->IsSessionAttached(second));
    EXPECT_EQ(Recording(chatOfBoth).Count("OnSessionRemoved"), 1);
    EXPECT_EQ(Recording(chatOfSecond).Count("OnSessionRemoved"), 0);

    manager.RemoveSessionFromWidgets(kAllWidgetTypes, first);
    EXPECT_TRUE(droppedVideo.expired());
    EXPECT_EQ(manager.GetWidgetsOfType(kAllWidgetTypes), held);

    manager.RemoveSessionFromWidgets(kAllWidgetTypes, second);
    EXPECT_TRUE(manager.GetWidgetsOfType(kAllWidgetTypes).empty());
}

// A widget whose destruction waits for the main thread is released off the
// main thread after the list's lock: a reader meanwhile is not held up, and
// the main thread serves the destruction.
TEST_F(WidgetManagerTest, AWidgetDestroyedOffTheMainThreadDoesNotBlockAReader)
{
    const auto session = Session();
    std::weak_ptr<klgui::IKLWidget> weak;
    {
        const auto widget = Client(kWidgetTypeChat, session);
        Recording(widget).waitForMainThreadOnDestruction = true;
        weak = widget;
    }
    std::thread remover([&] { manager.RemoveSessionFromWidgets(kAllWidgetTypes, session); });
    ASSERT_TRUE(mainThread.WaitForWork());
    auto reader = std::async(std::launch::async,
                             [&] { return manager.GetWidgetsOfType(kAllWidgetTypes).size(); });
    const bool readerDone = reader.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(readerDone);
    EXPECT_EQ(manager.GetWidgetsOfType(kAllWidgetTypes).size(), 0u);
    EXPECT_TRUE(mainThread.ServeOne());
    remover.join();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(reader.get(), 0u);
}

// The incoming side reuses its widget of a type for every session and has
// the incoming-session manager attach it; the session list is attached
// directly, and a minimised panel comes back.
TEST_F(WidgetManagerTest, IncomingWidgetsAreSharedAndAttachedByTheSessionManager)
{
    const auto first = Session(kRemoteControl, klgui::kSessionKindIncoming);
    const auto second = Session(kRemoteControl, klgui::kSessionKindIncoming);
    incomingSessions = {first, second};
    panel->minimized = true;
    const auto chat =
        manager.CreateWidget(kWidgetTypeChat, panel, first, true, false, true, false, 2, false);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(attachMasks, std::vector<int>{2});
    EXPECT_TRUE(chat->IsSessionAttached(second));
    EXPECT_EQ(panel->shows, 1);
    // Flashed as a newly opened widget: visible and expanded, so nothing.
    EXPECT_EQ(Recording(chat).Count("FlashTitle(5)"), 0);
    EXPECT_EQ(chat->GetSessionKind(), klgui::kSessionKindIncoming);

    EXPECT_EQ(
        manager.CreateWidget(kWidgetTypeChat, panel, second, false, false, true, false, -1, false),
        chat);
    EXPECT_EQ(attachMasks, (std::vector<int>{2, -1}));

    const auto list = manager.CreateWidget(kWidgetTypeSessionList, panel, first, false, true, true,
                                           true, -1, true);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(attachMasks.size(), 2u);
    EXPECT_TRUE(list->IsSessionAttached(first));
    EXPECT_FALSE(list->IsSessionAttached(second));
    EXPECT_TRUE(Recording(list).IsHidden());
    EXPECT_TRUE(Recording(list).IsCollapsed());
    EXPECT_TRUE(panel->added.back().atFront);

    // Without reuse a new widget serves only its session.
    const auto own =
        manager.CreateWidget(kWidgetTypeChat, panel, second, false, false, false, false, -1, false);
    EXPECT_NE(own, chat);
    EXPECT_TRUE(own->IsSessionAttached(second));
    EXPECT_FALSE(own->IsSessionAttached(first));
}

// Creation from another thread runs on the main thread while the caller
// waits.
TEST_F(WidgetManagerTest, ACreationFromAnotherThreadRunsOnTheMainThread)
{
    const auto session = Session();
    std::thread::id madeOn;
    factory.configure = [&](RecordingWidget&) { madeOn = std::this_thread::get_id(); };
    auto created = std::async(std::launch::async, [&] { return Client(kWidgetTypeChat, session); });
    ASSERT_TRUE(mainThread.ServeOne());
    ASSERT_EQ(created.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_NE(created.get(), nullptr);
    EXPECT_EQ(madeOn, std::this_thread::get_id());

    // A creation the main loop drops unrun (its run ended at shutdown)
    // answers empty, logged, instead of throwing at its caller.
    kltest::LogFileCapture log;
    std::future<std::shared_ptr<klgui::IKLWidget>> dropped;
    {
        kltest::ManualMainThread ending;
        dropped = std::async(std::launch::async, [&] { return Client(kWidgetTypeChat, session); });
        ASSERT_TRUE(ending.WaitForWork());
    }
    ASSERT_EQ(dropped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(dropped.get(), nullptr);
    EXPECT_TRUE(log.Contains("CWidgetManager: the main thread's work failed"));
}

// Opening a widget of an outgoing session makes it when asked to, shows
// it, gives it the focus and shows its panel; an incoming session's widget
// is the incoming side's, made or reused.
TEST_F(WidgetManagerTest, OpenWidgetMakesShowsAndFocusesTheSessionsWidget)
{
    const auto outgoing = Session(kRemoteControl);
    manager.OpenWidget(outgoing, kWidgetTypeChat, false, false);
    EXPECT_EQ(factory.MadeCount(), 0u);
    manager.OpenWidget(outgoing, kWidgetTypeChat, true, true);
    ASSERT_EQ(factory.MadeCount(), 1u);
    const auto chat = factory.Made(0);
    EXPECT_EQ(chat->Count("SetFocus"), 1);
    EXPECT_TRUE(panel->added.back().atFront);
    EXPECT_EQ(panel->shows, 1) << "the hidden panel of a docked widget";
    manager.OpenWidget(outgoing, kWidgetTypeChat, true, false);
    EXPECT_EQ(factory.MadeCount(), 1u) << "the session's widget is opened again";
    EXPECT_EQ(chat->Count("SetFocus"), 2);

    const auto incoming = Session(kRemoteControl, klgui::kSessionKindIncoming);
    const auto other = Session(kRemoteControl, klgui::kSessionKindIncoming);
    incomingSessions = {incoming, other};
    manager.OpenWidget(incoming, kWidgetTypeChat, false, false);
    manager.OpenWidget(other, kWidgetTypeChat, false, false);
    ASSERT_EQ(factory.MadeCount(), 2u);
    EXPECT_TRUE(factory.Made(1)->IsSessionAttached(incoming));
    EXPECT_TRUE(factory.Made(1)->IsSessionAttached(other));
    EXPECT_EQ(attachMasks, (std::vector<int>{-1, -1}));
}

// A session's widget moves into the panel of the session that replaces it
// (a direction change): out of its old panel, attached in the old one's
// place; into the incoming side's panel the other way.
TEST_F(WidgetManagerTest, ARestoredWidgetMovesIntoTheNewSessionsPanel)
{
    kltest::LogFileCapture log;
    manager.RestoreClientWidget(nullptr, {}, {});
    EXPECT_TRUE(log.Contains("widget null in RestoreClientWidget(). Nothing restored."));

    const auto before = Session(kRemoteControl, klgui::kSessionKindIncoming);
    const auto widget =
        manager.CreateWidget(kWidgetTypeChat, panel, before, false, false, false, false, -1, false);
    ASSERT_NE(widget, nullptr);
    auto& recording = Recording(widget);
    const auto newPanel = std::make_shared<ManagerTestPanel>();
    const auto after = Session(kRemoteControl);
    after->SetControlPanel(newPanel);
    manager.RestoreClientWidget(widget, after, before);
    EXPECT_EQ(panel->removed, std::vector<klgui::IKLWidgetView*>{widget->GetView().get()});
    EXPECT_EQ(widget->GetView()->GetControl(), newPanel);
    ASSERT_EQ(newPanel->added.size(), 1u);
    EXPECT_FALSE(newPanel->added[0].atFront);
    EXPECT_TRUE(widget->IsSessionAttached(after));
    EXPECT_FALSE(widget->IsSessionAttached(before));
    EXPECT_EQ(widget->GetSessionKind(), klgui::kSessionKindOutgoing);

    // Without the incoming side's panel nothing is restored there.
    manager.RestoreServerWidget(false, widget, true, before, after);
    EXPECT_TRUE(attachMasks.empty());
    incomingPanel = std::make_shared<ManagerTestPanel>();
    incomingSessions = {before};
    manager.RestoreServerWidget(true, widget, true, before, after);
    EXPECT_EQ(recording.Count("SetSessionKind(1)"), 1);
    ASSERT_EQ(incomingPanel->added.size(), 1u);
    EXPECT_EQ(attachMasks, std::vector<int>{-1});
    EXPECT_TRUE(widget->IsSessionAttached(before));
    manager.RestoreServerWidget(false, nullptr, true, before, after);
    EXPECT_TRUE(log.Contains("CWidgetManager::RestoreServerWidget(): Widget is NULL"));
}

}  // namespace
