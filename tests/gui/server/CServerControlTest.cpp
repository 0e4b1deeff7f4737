/*
 * Checks the control panel of the incoming side: threads racing to create it must share one
 * instance, its header, menu and widgets must follow the sessions, and it must close and come back
 * with them. The panel is a process-wide instance, so the fixture clears it before a test starts,
 * and tests find its window through the number that the panel reports. Sessions come in through
 * Announce, posted work runs when a test calls mainThread.RunAll, and TakeSentOf hands back the
 * commands sent. A second fixture adds a hand-driven timer source and checks the markers kept for
 * participants.
 */
#include "gui/server/CServerControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "gui/server/panel/CMarker.h"
#include "gui/server/panel/CMarkerOSX.h"
#include "gui/server/panel/MarkerController.h"
#include "gui/server/panel/ServerControlOSX.h"
#include "ipc/InterProcessGUI.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "tests/gui/server/IncomingTestSupport.h"
#include "tests/gui/server/WidgetTestSupport.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/gui/DisplayWindowIdsView.h"

namespace kltest
{
namespace
{

using klhelper::ParticipantIdentifier;

// The interface's end of the link, never connected: it notes the handlers
// that register with it.
class RegistrationLink : public klgui::InterProcessGUI
{
public:
    explicit RegistrationLink(std::shared_ptr<klhelper::ISettings> settings)
        : InterProcessGUI(kProcessType, std::move(settings))
    {
    }
    void TerminateProcess() override {}
    void RegisterHandler(int commandClass, const klinterprocessbase::CommandTypeSet& types,
                         const klinterprocessbase::IpcCommandHandle& handle) override
    {
        // The handle holds its handler weakly, so it is locked before the cast. An expired handler
        // gives a null pointer and fails the test just as a handler of another class does, which
        // keeps foreign registrations out of the count.
        if (std::dynamic_pointer_cast<klgui::CServerControl>(handle.handler.lock()))
        {
            // Registration can come from several threads at once. The guard covers only the list
            // and is released at the end of this block, before the base class is called.
            std::lock_guard<std::mutex> lock(mutex);
            panelRegistrations.emplace_back(commandClass, types);
        }
        InterProcessGUI::RegisterHandler(commandClass, types, handle);
    }

    std::mutex mutex;
    std::vector<std::pair<int, klinterprocessbase::CommandTypeSet>> panelRegistrations;
};

class ServerControlTest : public IncomingFixture
{
protected:
    // The instance is static and would carry over from the test before. Clearing it here lets the
    // creation test start by finding no panel.
    ServerControlTest() { klgui::CServerControl::SetInstance(nullptr); }
    // One test installs a query that captures its own local variable by reference. Resetting it
    // after the test body, even one that stopped at a failed assertion, keeps a later call from
    // reading a dead variable.
    ~ServerControlTest() override { klgui::ServerControlOSX::SetMeetingStartedQuery(nullptr); }

    // The header's partner text, where the panel window shows it.
    static std::shared_ptr<klplatform::TextView> PartnerText(
        const std::shared_ptr<klplatform::HeadlessWindow>& window)
    {
        // An explicit stack walks the view tree depth first from the content view. Views pushed
        // last are looked at first, so the result is only predictable while a single text view
        // carries the name.
        std::vector<std::shared_ptr<klplatform::HeadlessView>> open{window->GetContentView()};
        while (!open.empty())
        {
            const auto view = open.back();
            open.pop_back();
            // The cast gives null for views that are no text; their subviews are still searched.
            const auto text = std::dynamic_pointer_cast<klplatform::TextView>(view);
            if (text && text->GetName() == "Partner")
            {
                return text;
            }
            for (const auto& subview : view->GetSubviews())
            {
                open.push_back(subview);
            }
        }
        return nullptr;
    }

    static std::shared_ptr<klplatform::HeadlessWindow> PanelWindow()
    {
        // Windows are looked up by the decimal text of their number. Without a panel the result is
        // null, so callers assert on it before use.
        const auto panel = klgui::CServerControl::GetInstance();
        return panel ? klplatform::HeadlessWindow::Find(std::to_string(panel->GetWindowNumber()))
                     : nullptr;
    }
};

TEST_F(ServerControlTest, ConcurrentCreationMakesOnePanelRegisteredOnceWithItsView)
{
    // The recording link has to be the endpoint before the first thread runs, because the panel
    // registers its handler while it is being created.
    const auto link = std::make_shared<RegistrationLink>(klshared::GetUserSettings());
    klinterprocessbase::InterProcessBase::SetEndpoint(link);
    EXPECT_FALSE(klgui::CServerControl::GetInstance());

    constexpr int kThreads = 8;
    std::vector<std::shared_ptr<klgui::CServerControl>> panels(kThreads);
    // The threads spin on this flag so that they reach the creation close together. Without it the
    // first could be done before the last has started, and the race would hardly be tried.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index)
    {
        threads.emplace_back(
            [&, index]
            {
                while (!go)
                {
                    std::this_thread::yield();
                }
                // The vector already has its full size and each thread writes only its own slot,
                // so no lock is needed; the slots are read after the joins.
                panels[static_cast<std::size_t>(index)] =
                    klgui::CServerControl::GetOrCreateInstance();
            });
    }
    go = true;
    for (auto& thread : threads)
    {
        thread.join();
    }
    for (const auto& panel : panels)
    {
        EXPECT_EQ(panel, panels.front());
    }
    EXPECT_EQ(klgui::CServerControl::GetInstance(), panels.front());
    // A thread that lost the race but had registered a panel of its own would show up here as a
    // second entry.
    EXPECT_EQ(link->panelRegistrations.size(), 1u);
    EXPECT_EQ(link->panelRegistrations.at(0).first, 1);
    EXPECT_EQ(link->panelRegistrations.at(0).second, (klinterprocessbase::CommandTypeSet{8}));
    EXPECT_EQ(panels.front()->GetViewName(), "ServerControl");
    EXPECT_TRUE(panels.front()->HasController());
    EXPECT_EQ(panels.front()->GetName(), TranslateStringID(L"IDS_SERVER_CONTROL_NAME"));

    // Both statics are cleared so that neither this panel nor the local link reaches the next
    // test.
    klgui::CServerControl::SetInstance(nullptr);
    klinterprocessbase::InterProcessBase::SetEndpoint(nullptr);
}

TEST_F(ServerControlTest, ControlCommandEightRefreshesTheHeaderAndOthersAreNotConsumed)
{
    const auto panel = klgui::CServerControl::GetOrCreateInstance();
    Announce(900, 1, 0);
    const auto window = PanelWindow();
    ASSERT_TRUE(window);
    // The shown text is remembered instead of spelled out, so the test does not depend on how the
    // header words it.
    const auto partner = window->GetLabel("Partner");
    ASSERT_TRUE(partner);
    const auto header = PartnerText(window);
    ASSERT_TRUE(header);
    // Overwriting the text makes a refresh visible; otherwise the label would read the same before
    // and after.
    header->SetText("stale");

    // Type 9 has the same class as type 8. It must come back as not consumed and leave the stale
    // text standing.
    EXPECT_FALSE(panel->HandleCommand(std::make_shared<klhelper::BCommand>(9, 1, nullptr)));
    EXPECT_EQ(window->GetLabel("Partner"), "stale");
    EXPECT_TRUE(panel->HandleCommand(std::make_shared<klhelper::BCommand>(8, 1, nullptr)));
    EXPECT_EQ(window->GetLabel("Partner"), partner);
}

TEST_F(ServerControlTest, TheControlMenuDependsOnWhetherAMeetingRuns)
{
    const auto panel = klgui::CServerControl::GetOrCreateInstance();
    using Items = std::vector<klgui::ControlMenuItem>;
    // With no query installed the menu is the same as when the query answers that no meeting runs.
    EXPECT_EQ(panel->GetMenuItems(), (Items{{1, L"IDS_WIDGET_SESSIONLIST_TITLE_RC", false}}));
    bool meeting = true;
    // The lambda reads the local by reference, so changing the variable later changes the answer.
    // The menu must therefore be worked out on each call and not be kept.
    klgui::ServerControlOSX::SetMeetingStartedQuery([&meeting] { return meeting; });
    EXPECT_EQ(panel->GetMenuItems(), (Items{{1, L"IDS_WIDGET_SESSIONLIST_TITLE", false},
                                            {2, L"IDS_WIDGET_BACKMONITOR_TITLE", false}}));
    meeting = false;
    EXPECT_EQ(panel->GetMenuItems(), (Items{{1, L"IDS_WIDGET_SESSIONLIST_TITLE_RC", false}}));
}

TEST_F(ServerControlTest, ThePanelServesTheIncomingSessionsAndGoesWithTheLast)
{
    const auto first = Announce(910, 1);
    Announce(911, 5);
    mainThread.RunAll();
    const auto panel = klgui::CServerControl::GetInstance();
    ASSERT_TRUE(panel);
    // Two sessions split the answers: the panel's session is the first one, 910, while its mode is
    // that of the last, 5.
    EXPECT_EQ(panel->GetSession(), first);
    EXPECT_EQ(first->GetControlPanel(), panel);
    EXPECT_TRUE(panel->HasSession(911));
    EXPECT_FALSE(panel->HasSession(912));
    EXPECT_EQ(panel->GetConnectionMode(), 5u);  // the last session's mode
    EXPECT_TRUE(panel->IsVisible());

    manager->RemoveAllServerThreads(0);
    // The panel object stays after the last session; only its window is hidden and its controller
    // and session are dropped.
    EXPECT_FALSE(panel->IsVisible());
    EXPECT_FALSE(panel->HasController());
    EXPECT_FALSE(panel->GetSession());
}

TEST_F(ServerControlTest, APanelDestroyedWithTheLastSessionShowsAgainForTheNext)
{
    Announce(915, 1);
    const auto panel = klgui::CServerControl::GetInstance();
    manager->RemoveAllServerThreads(0);
    ASSERT_FALSE(panel->HasController());

    Announce(916, 1);
    EXPECT_EQ(klgui::CServerControl::GetInstance(), panel);
    EXPECT_TRUE(panel->IsVisible());
    const auto window = PanelWindow();
    ASSERT_TRUE(window);
    // Visibility alone would not show that the new window has content, so it must also have been
    // printed at least once.
    EXPECT_GT(window->GetPrintCount(), 0);
    EXPECT_EQ(panel->GetViewName(), "ServerControl");
}

TEST_F(ServerControlTest, ThePanelsWidgetOfATypeIsTheFirstSessionsMadeWhenMissing)
{
    ManagedWidgets widgets;
    // This session only serves to get a panel made. It is removed again so that the first request
    // meets a panel without a session.
    Announce(924, 1);
    const auto panel = klgui::CServerControl::GetInstance();
    ASSERT_TRUE(panel);
    manager->RemoveAllServerThreads(0);
    // Without a session: nothing is made.
    EXPECT_FALSE(panel->GetOrCreateWidget(klgui::kWidgetTypeChat, false, false, false));
    EXPECT_EQ(widgets.Count(), 0u);

    const auto first = Announce(925, 1);
    const auto second = Announce(926, 1);
    const auto own = widgets.Make(klgui::kWidgetTypeVideo, first, panel);
    ASSERT_TRUE(own);
    EXPECT_EQ(panel->GetOrCreateWidget(klgui::kWidgetTypeVideo, false, false, false), own);
    // A missing type is made in the panel and serves every incoming session.
    const auto chat = panel->GetOrCreateWidget(klgui::kWidgetTypeChat, false, false, false);
    ASSERT_TRUE(chat);
    // The count is the video widget made by hand plus the chat widget the panel made. A repeated
    // request must leave it at two.
    EXPECT_EQ(widgets.Count(), 2u);
    EXPECT_EQ(SessionIDsOf(*chat), (std::vector<std::uint32_t>{925, 926}));
    EXPECT_TRUE(panel->HasWidgetOfType(klgui::kWidgetTypeChat));
    EXPECT_EQ(panel->GetOrCreateWidget(klgui::kWidgetTypeChat, false, false, false), chat);
    EXPECT_EQ(widgets.Count(), 2u);
}

TEST_F(ServerControlTest, ClosingFromThePanelEndsEveryIncomingRemoteControlForEverybody)
{
    Announce(920, 1);
    Announce(921, 1);
    mainThread.RunAll();
    // Drops what the announcements sent, so the commands counted below come from closing alone.
    endpoint->TakeSent();
    const auto window = PanelWindow();
    ASSERT_TRUE(window);

    ASSERT_TRUE(window->GetContentView()->PressText(klgui::CControlMac::kCloseButtonTitle));

    EXPECT_FALSE(manager->HasSessions());
    EXPECT_FALSE(window->IsVisible());
    const auto closed = TakeSentOf(4, 2);
    ASSERT_EQ(closed.size(), 2u);
    // Mask 5 is 1 and 4 together: the tests of the session expect 1 for commands to the partner
    // and 4 for those to the service.
    EXPECT_EQ(closed[0].mask, 5u);
}

TEST_F(ServerControlTest, AMeetingPanelKeepsItsWindowOutOfTheMeetingWhileShown)
{
    // The blacklist names a window by its ID on the display and sends nothing without one, so
    // these IDs must exist while the panel is shown.
    const ScopedDisplayWindowIds display;
    const auto panel = klgui::CServerControl::GetOrCreateInstance();
    panel->SetConnectionMode(9);
    endpoint->TakeSent();
    panel->Show();
    panel->Close();
    namespace meetingblacklist = klhelper::incomingservice::meetingblacklist;
    const auto sent = TakeSentOf(meetingblacklist::kType, 1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command.GetParamUInt(meetingblacklist::kOperation).second,
              meetingblacklist::kAdd);
    EXPECT_EQ(sent[1].command.GetParamUInt(meetingblacklist::kOperation).second,
              meetingblacklist::kRemove);

    // The same panel in mode 1 sends nothing, so the mode held at showing decides and not the one
    // it had before.
    panel->SetConnectionMode(1);
    panel->Show();
    panel->Close();
    EXPECT_TRUE(TakeSentOf(meetingblacklist::kType, 1).empty());
}

// Markers of the panel, through the incoming-side object.
class ServerMarkerTest : public ServerControlTest
{
protected:
    // The timers member is initialised before this body runs, so the static source is never set to
    // an empty pointer here.
    ServerMarkerTest() { klgui::CMarkerOSX::SetTimerSource(timers); }
    ~ServerMarkerTest() override { klgui::CMarkerOSX::SetTimerSource(nullptr); }

    static std::shared_ptr<klplatform::HeadlessWindow> WindowOf(
        const std::shared_ptr<klgui::CMarker>& marker)
    {
        return std::static_pointer_cast<klgui::CMarkerOSX>(marker)->GetController()->GetWindow();
    }

    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
};

TEST_F(ServerMarkerTest, OneMarkerPerParticipantInParticipantOrder)
{
    EXPECT_FALSE(server->GetMarker(ParticipantIdentifier(5, 1)));  // no panel yet
    klgui::CServerControl::GetOrCreateInstance();

    // The higher participant is asked for first, so order of creation and order of participants
    // differ: the list must still give 5 before 9.
    const auto late = server->GetMarker(ParticipantIdentifier(9, 1));
    const auto early = server->GetMarker(ParticipantIdentifier(5, 1));
    ASSERT_TRUE(late);
    ASSERT_TRUE(early);
    EXPECT_NE(late, early);
    EXPECT_EQ(server->GetMarker(ParticipantIdentifier(9, 1)), late);
    EXPECT_EQ(klgui::CServerControl::GetInstance()->GetMarkers(),
              (std::vector<std::shared_ptr<klgui::CMarker>>{early, late}));
    EXPECT_FALSE(WindowOf(early)->IsVisible());  // hidden until moved
}

TEST_F(ServerMarkerTest, AllMarkersHideAndShowTogether)
{
    klgui::CServerControl::GetOrCreateInstance();
    const auto first = server->GetMarker(ParticipantIdentifier(5, 1));
    const auto second = server->GetMarker(ParticipantIdentifier(6, 1));
    // New markers are hidden, so they are shown first to give the later hiding something to
    // change.
    server->SetAllMarkersHidden(false);
    EXPECT_TRUE(WindowOf(first)->IsVisible());
    EXPECT_TRUE(WindowOf(second)->IsVisible());
    server->SetAllMarkersHidden(true);
    EXPECT_FALSE(WindowOf(first)->IsVisible());
    EXPECT_FALSE(WindowOf(second)->IsVisible());
}

TEST_F(ServerMarkerTest, ConcurrentLookupsOfNewParticipantsKeepOneMarkerEach)
{
    const auto panel = klgui::CServerControl::GetOrCreateInstance();
    constexpr int kThreads = 4;
    constexpr std::uint32_t kParticipants = 16;
    std::vector<std::vector<std::shared_ptr<klgui::CMarker>>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index)
    {
        threads.emplace_back(
            [&, index]
            {
                for (std::uint32_t participant = 0; participant < kParticipants; ++participant)
                {
                    // Four threads ask for the same 16 participants, 64 lookups in all, and 16
                    // markers must remain.
                    seen[static_cast<std::size_t>(index)].push_back(
                        panel->GetOrCreateMarker(ParticipantIdentifier(participant, 1)));
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    const auto markers = panel->GetMarkers();
    ASSERT_EQ(markers.size(), kParticipants);
    for (const auto& each : seen)
    {
        // Each thread asked in ascending order, so its list must match the panel's pointer by
        // pointer. A marker handed out and then replaced by another thread's would differ here.
        EXPECT_EQ(each, markers);
    }
}

}  // namespace
}  // namespace kltest
