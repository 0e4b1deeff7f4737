/*
 * Drives the client control panel through its public calls and through commands to a headless
 * window, and checks enabling, the menu, the tab list, closing, button kinds and refreshing. The
 * fixture hands out sessions with rising IDs and keeps the panels it makes, so that its destructor
 * can shut them down. Fake tabs hold the scaling mode the panel gave them or write down the
 * closing calls it made. Tabs and sessions are owned by the test, not by the panel, so dropping
 * the test's pointer is how a tab or session dies here. The refresh test swaps in its own
 * main-thread call and must take it out again.
 */
#include "gui/client/panel/ClientControlOSX.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "gui/client/window/tabs/ClientTabBase.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/client/ClientTestSupport.h"

namespace klgui
{
namespace
{

// A tab as far as the panel's scaling items reach it.
class ScalingTab : public ClientTabBase
{
public:
    bool IsClosed() const override { return false; }
    bool FlushPendingMouseMove(int) override { return false; }
    void Close(int) override {}
    void Refresh() override {}
    int GetContentMode() const override { return 1; }
    bool SetPanelNotice(int, bool) override { return true; }
    // Answers from the mode that SetScalingMode stored last, so a menu choice shows in the next
    // menu that is built.
    bool IsScaled() const override { return mode == ClientControlOSX::kScalingScaled; }
    void SetScalingMode(int scaling) override { mode = scaling; }

    int mode = ClientControlOSX::kScalingOriginal;
};

// A tab that notes how the panel closes it.
class ClosingTab : public ScalingTab
{
public:
    // Both closing calls go into one list, so a test sees their order as well as their arguments.
    void SetForceEndCollaboration(bool force) override { calls.push_back(force ? "end" : "leave"); }
    void RequestClose(bool flag) override { calls.push_back(flag ? "close true" : "close"); }

    std::vector<std::string> calls;
};

class ClientControlOSXTest : public kltest::ClientFixture
{
protected:
    // googletest allows one capture of standard output at a time, so this call must be paired with
    // the one in the destructor.
    ClientControlOSXTest() : ClientFixture(7650) { testing::internal::CaptureStdout(); }
    ~ClientControlOSXTest() override
    {
        // A panel keeps itself until it is shut down, as its session does.
        for (const auto& panel : m_panels)
        {
            panel->Shutdown();
        }
        // Taken after the shutdowns, so that what they print is held back too.
        testing::internal::GetCapturedStdout();
    }

    std::shared_ptr<ClientControlOSX> Panel(const std::shared_ptr<CClient>& session)
    {
        // Tests make their panels here; one made directly would miss the shutdown in the
        // destructor. A null session is allowed, as the button test uses it.
        auto panel = ClientControlOSX::Create(session);
        m_panels.push_back(panel);
        return panel;
    }

    std::shared_ptr<kltest::TestableClient> MakeSession(std::uint32_t mode)
    {
        auto sessionParam = klshared::CreateConnectParam(nullptr, false);
        // Counted up before use: the first session gets 7651, which keeps it apart from the
        // fixture's 7650 and from later ones.
        sessionParam->sessionID = ++m_lastSession;
        sessionParam->connectionMode = mode;
        return kltest::TestableClient::Make(sessionParam);
    }

    std::uint32_t m_lastSession = 7650;
    std::vector<std::shared_ptr<ClientControlOSX>> m_panels;
};

TEST_F(ClientControlOSXTest, OnlyThePanelEnabledLastIsEnabledAndEnablingShowsNothing)
{
    const auto first = MakeSession(1);
    const auto second = MakeSession(1);
    const auto one = Panel(first);
    const auto two = Panel(second);
    EXPECT_EQ(one->GetViewName(), "ClientControl");

    one->Enable();
    EXPECT_TRUE(one->IsEnabled());
    EXPECT_FALSE(one->IsVisible());
    one->Show();
    ASSERT_TRUE(one->IsVisible());

    // Enabling the second panel has to disable and hide the first without any call on the first,
    // so the panels share the knowledge of which one is enabled.
    two->Enable();
    EXPECT_TRUE(two->IsEnabled());
    EXPECT_FALSE(two->IsVisible());
    EXPECT_FALSE(one->IsEnabled());
    EXPECT_FALSE(one->IsVisible());

    // The session's close disables its panel.
    second->SetControl(two);
    // Shown first, because enabling left it hidden and the check after Close would otherwise prove
    // nothing about visibility.
    two->Show();
    second->Close();
    EXPECT_FALSE(two->IsEnabled());
    EXPECT_FALSE(two->IsVisible());
}

TEST_F(ClientControlOSXTest, TheControlMenuHoldsTheSessionListAndOneCheckedScaling)
{
    // A session of mode 9 names its session list with another title than one of mode 1.
    const auto meetingSession = MakeSession(9);
    const auto meeting = Panel(meetingSession);
    ASSERT_EQ(meeting->GetMenuItems().size(), 1u);
    EXPECT_EQ(meeting->GetMenuItems()[0].titleId, L"IDS_WIDGET_SESSIONLIST_TITLE");

    const auto session = MakeSession(1);
    const auto panel = Panel(session);
    EXPECT_EQ(panel->GetMenuItems(),
              (std::vector<ControlMenuItem>{{1, L"IDS_WIDGET_SESSIONLIST_TITLE_RC", false}}));
    // Two tabs, so that the test can tell which one the scaling items act on: the one added last.
    const auto older = std::make_shared<ScalingTab>();
    const auto tab = std::make_shared<ScalingTab>();
    panel->AddClientTab(older);
    panel->AddClientTab(tab);
    // The scaling entries come with the first listed tab. One of items 4 and 5 is checked,
    // following the tab's mode.
    EXPECT_EQ(panel->GetMenuItems(), (std::vector<ControlMenuItem>{
                                         {1, L"IDS_WIDGET_SESSIONLIST_TITLE_RC", false},
                                         {7, L"", false},
                                         {3, L"IDS_SCALING", false},
                                         {4, L"IDS_SCALE_ORIGINAL", true},
                                         {5, L"IDS_SCALE_SCALED", false},
                                     }));

    // The menu of the panel's window, chosen from as the user does.
    panel->Enable();
    panel->Show();
    // The window is found and addressed by the panel's window number written as text.
    const std::string number = std::to_string(panel->GetWindowNumber());
    const auto window = klplatform::HeadlessWindow::Find(number);
    ASSERT_TRUE(window);
    // The path names each menu level down to the item. A path that stops at the submenu, as below,
    // chooses nothing and reports that it did not act.
    EXPECT_TRUE(
        klplatform::HandleWindowCommandLine("choose " + number + " Functions > Scaling > Scaled")
            .acted);
    EXPECT_EQ(tab->mode, ClientControlOSX::kScalingScaled);
    EXPECT_EQ(older->mode, ClientControlOSX::kScalingOriginal);
    EXPECT_FALSE(
        klplatform::HandleWindowCommandLine("choose " + number + " Functions > Scaling").acted);
    // The menu button builds the menu again, with the new marks.
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("press " + number + " Menu").acted);
    window->Print();
    // Without this flag the loops would pass silently if the menu had no entry called Scaled.
    bool found = false;
    for (const auto& menu : window->GetMenus())
    {
        for (const auto& entry : menu.entries)
        {
            for (const auto& item : entry.submenu)
            {
                if (item.title == "Scaled")
                {
                    found = true;
                    EXPECT_EQ(item.mark, klplatform::WindowMenuEntry::Mark::On);
                }
                if (item.title == "Original")
                {
                    EXPECT_EQ(item.mark, klplatform::WindowMenuEntry::Mark::Off);
                }
            }
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(
        klplatform::HandleWindowCommandLine("choose " + number + " Functions > Scaling > Original")
            .acted);
    EXPECT_EQ(tab->mode, ClientControlOSX::kScalingOriginal);

    // A tab that went is no longer asked.
    panel->RemoveClientTab(tab);
    // With the newer tab removed, the older one is first in the list, so the same item now changes
    // the older one's mode.
    panel->OnMenuItem(ClientControlOSX::kMenuScaleScaled);
    EXPECT_EQ(older->mode, ClientControlOSX::kScalingScaled);
}

TEST_F(ClientControlOSXTest, TabsAreListedNewestFirstAndOnlyALiveListedTabIsFoundOrRemoved)
{
    const auto panel = Panel(MakeSession(1));
    const auto first = std::make_shared<ScalingTab>();
    const auto second = std::make_shared<ScalingTab>();
    auto dying = std::make_shared<ScalingTab>();
    // A weak pointer still names the tab after its death, which is what the searches below need.
    const std::weak_ptr<ClientTabBase> dead = dying;
    panel->AddClientTab(first);
    panel->AddClientTab(dying);
    panel->AddClientTab(second);
    // The panel does not keep its tabs alive: this ends the tab although it is listed, and its
    // entry stays behind, expired.
    dying.reset();
    const auto unlisted = std::make_shared<ScalingTab>();

    // Added as first, dying, second and listed newest first, the positions are second 0, the dead
    // one 1 and first 2.
    EXPECT_EQ(panel->GetFirstClientTab(), second);
    EXPECT_EQ(panel->FindClientTab(second), 0);
    EXPECT_EQ(panel->FindClientTab(first), 2);
    EXPECT_EQ(panel->FindClientTab(dead), -1);
    EXPECT_EQ(panel->FindClientTab(unlisted), -1);

    // Neither an expired pointer nor an unlisted tab changes the list; the
    // dead entry stays until it is removed.
    panel->RemoveClientTab(dead);
    panel->RemoveClientTab(unlisted);
    EXPECT_EQ(panel->GetClientTabs().size(), 3u);

    panel->RemoveClientTab(second);
    // Removing position 0 moves the dead entry to 0 and the first tab from 2 to 1. The first tab
    // is then null: the panel does not skip ahead to a live one.
    ASSERT_EQ(panel->GetClientTabs().size(), 2u);
    EXPECT_FALSE(panel->GetFirstClientTab()) << "the dead tab's entry moved up";
    EXPECT_EQ(panel->FindClientTab(first), 1);
}

TEST_F(ClientControlOSXTest, ClosingTheSessionsClosesEveryLiveTabWithTheEndForEverybodyChoice)
{
    // Each choice gets a session, a panel and tabs of its own, so no recorded call carries over.
    for (const bool endForEverybody : {false, true})
    {
        SCOPED_TRACE(endForEverybody);
        const auto session = MakeSession(1);
        const auto panel = Panel(session);
        const auto older = std::make_shared<ClosingTab>();
        const auto newer = std::make_shared<ClosingTab>();
        auto gone = std::make_shared<ClosingTab>();
        panel->AddClientTab(older);
        panel->AddClientTab(gone);
        panel->AddClientTab(newer);
        // The expired entry lies between two live ones, so closing has to pass over it and still
        // reach the older tab.
        gone.reset();

        panel->CloseSessions(endForEverybody);

        // Each tab must learn the choice before it is asked to close, and the close request
        // carries false in both cases.
        const std::vector<std::string> expected{endForEverybody ? "end" : "leave", "close"};
        EXPECT_EQ(newer->calls, expected);
        EXPECT_EQ(older->calls, expected);
        // The tabs' windows end the session; the panel does not.
        EXPECT_FALSE(session->IsClosed());
    }
}

TEST_F(ClientControlOSXTest, ClosingASessionWithoutLiveTabsEndsItAndThenTheSessionIsNotTheirs)
{
    auto session = MakeSession(1);
    // Read while the session lives, since the ID is needed again after it has gone.
    const std::uint32_t id = session->GetSessionID();
    const auto panel = Panel(session);
    EXPECT_TRUE(panel->HasSession(id));
    EXPECT_FALSE(panel->HasSession(id + 1));
    panel->AddClientTab(std::make_shared<ClosingTab>());  // dies at once

    // With no live tab to ask, the panel closes the session itself, unlike in the test above.
    panel->CloseSessions(false);
    EXPECT_TRUE(session->IsClosed());

    const std::weak_ptr<kltest::TestableClient> weak = session;
    session.reset();
    ASSERT_TRUE(weak.expired());
    // The panel holds no owning reference, so once the session has gone even its own former ID is
    // no longer matched.
    EXPECT_FALSE(panel->HasSession(id));
    EXPECT_FALSE(panel->LockSession());
    // Nothing is left to close.
    panel->CloseSessions(true);
}

TEST_F(ClientControlOSXTest, ThePartnersInputOptionsDecideTheButtonKinds)
{
    const auto session = MakeSession(1);
    const auto panel = Panel(session);
    EXPECT_EQ(panel->GetEnabledButtonTypes(), (std::set<int>{1, 2, 3}));
    auto options = kltest::PartnerCommand(51);
    const std::uint8_t no = 0;
    // An option is one byte, zero for no. Turning off 3 and 2 takes away button kind 3 alone; kind
    // 2 goes when option 4 does.
    options->AddParam(3, &no, 1);
    options->AddParam(2, &no, 1);
    session->Received_KLCommand(options);
    // Audio stays with option 4.
    EXPECT_EQ(panel->GetEnabledButtonTypes(), (std::set<int>{1, 2}));
    options = kltest::PartnerCommand(51);
    options->AddParam(4, &no, 1);
    session->Received_KLCommand(options);
    // The second command names option 4 only, yet kind 3 stays away: options from earlier commands
    // remain in force.
    EXPECT_EQ(panel->GetEnabledButtonTypes(), (std::set<int>{1}));

    EXPECT_TRUE(Panel(nullptr)->GetEnabledButtonTypes().empty());
}

TEST_F(ClientControlOSXTest, ARefreshFromTheSessionsThreadWaitsForTheMainThread)
{
    kltest::MainThreadTestLoop main;
    // This setting outlives the test while the loop does not, so it has to be cleared at the end.
    SetMainThreadCall(main.call);
    const auto session = MakeSession(1);
    const auto panel = Panel(session);
    const auto window = klplatform::HeadlessWindow::Find(std::to_string(panel->GetWindowNumber()));
    ASSERT_TRUE(window);
    // Disabled, it leaves its header as it is.
    panel->Refresh();
    EXPECT_FALSE(window->GetLabel("Session"));

    panel->Enable();
    main.RunWith(
        [&]
        {
            // The thread can be joined before the label exists, so Refresh hands its work over and
            // returns without waiting for the main thread.
            std::thread sessionThread([&panel] { panel->Refresh(); });
            sessionThread.join();
            EXPECT_FALSE(window->GetLabel("Session")) << "not before the main thread runs it";
            EXPECT_TRUE(
                main.loop->RunUntil([&window] { return window->GetLabel("Session").has_value(); }));
            main.loop->Stop();
        });
    SetMainThreadCall(nullptr);
}

}  // namespace
}  // namespace klgui
