#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/client/window/ClientWindowBase.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/client/window/tabs/ClientTab.h"
#include "gui/client/window/tabs/ClientTabBase.h"
#include "platform/application/windows/WindowStack.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/gui/ControlPanelTestSupport.h"

namespace klgui
{
namespace
{

// A tab that writes what its window asks of it into a shared journal.
class JournalTab : public ClientTabBase
{
public:
    JournalTab(std::string name, std::vector<std::string>& journal)
        : m_name(std::move(name)), m_journal(journal)
    {
    }

    bool IsClosed() const override { return false; }
    bool FlushPendingMouseMove(int) override { return false; }
    void Close(int) override {}
    void Refresh() override {}
    int GetContentMode() const override { return 1; }
    bool SetPanelNotice(int, bool) override { return true; }
    bool ActivateInWindow() override
    {
        m_journal.push_back("activate " + m_name);
        return takesActivation;
    }
    void DeactivateInWindow() override { m_journal.push_back("deactivate " + m_name); }
    bool IsVisible() const override
    {
        m_journal.push_back("visible? " + m_name);
        return visible;
    }
    bool IsWindowMiniaturized() const override
    {
        m_journal.push_back("miniaturized? " + m_name);
        return miniaturized;
    }

    bool takesActivation = true;
    bool visible = false;
    bool miniaturized = false;

private:
    const std::string m_name;
    std::vector<std::string>& m_journal;
};

class JournalWindow : public ClientWindowBase
{
public:
    std::shared_ptr<ClientTabBase> CreateTab(const std::weak_ptr<CClient>&, std::uint32_t) override
    {
        return nullptr;
    }
    void Add(std::shared_ptr<ClientTabBase> tab) { AddTabToList(std::move(tab)); }
};

struct JournalWindowFixture : ::testing::Test
{
    std::shared_ptr<JournalTab> Add(const std::string& name)
    {
        auto tab = std::make_shared<JournalTab>(name, journal);
        window.Add(tab);
        return tab;
    }

    std::vector<std::string> journal;
    JournalWindow window;
};

TEST_F(JournalWindowFixture, ActivatingATabDeactivatesEveryOtherTabFirst)
{
    const auto first = Add("first");
    const auto second = Add("second");
    const auto third = Add("third");
    EXPECT_TRUE(window.ActivateTab(second));
    EXPECT_EQ(journal, (std::vector<std::string>{"deactivate first", "deactivate third",
                                                 "activate second"}));

    // The tab's own answer comes back; no tab, no activation.
    journal.clear();
    first->takesActivation = false;
    EXPECT_FALSE(window.ActivateTab(first));
    EXPECT_EQ(journal.back(), "activate first");
    journal.clear();
    EXPECT_FALSE(window.ActivateTab(nullptr));
    EXPECT_TRUE(journal.empty());
}

TEST_F(JournalWindowFixture, VisibleAndMiniaturizedAnswerForAnyTabAndAskThemAll)
{
    EXPECT_FALSE(window.HasVisibleTab());
    EXPECT_FALSE(window.IsMiniaturized());

    const auto first = Add("first");
    const auto second = Add("second");
    first->miniaturized = true;
    second->visible = true;
    EXPECT_TRUE(window.HasVisibleTab());
    journal.clear();
    EXPECT_TRUE(window.IsMiniaturized());
    // The second tab is asked although the first said yes.
    EXPECT_EQ(journal, (std::vector<std::string>{"miniaturized? first", "miniaturized? second"}));

    second->visible = false;
    first->miniaturized = false;
    EXPECT_FALSE(window.HasVisibleTab());
    EXPECT_FALSE(window.IsMiniaturized());
}

constexpr std::uint32_t kTabSession = 7610;
const klhelper::ParticipantIdentifier kTabPartner(610, kTabSession);

// A real tab of a session over the headless window layer.
class SessionTabTest : public kltest::ClientFixture
{
protected:
    SessionTabTest() : ClientFixture(kTabSession)
    {
        ClientWindowBase::SetFactory(nullptr);
        ClientWindowMediator::SetMainThreadPoster([](std::function<void()> work) { work(); });
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(kTabPartner);
    }
    ~SessionTabTest() override
    {
        for (const auto& window : ClientWindowBase::GetAllWindows())
        {
            for (const auto& tab : window->GetTabs())
            {
                tab->Close(0);
            }
        }
        ClientWindowMediator::SetMainThreadPoster(nullptr);
    }

    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
};

TEST_F(SessionTabTest, TheWindowIsMiniaturizedWhileTheTabsRemoteControlWindowIsInTheDock)
{
    client->EnsureRemoteDesktop(3, 1);
    const auto desktop = client->FindRemoteDesktop(3);
    ASSERT_TRUE(desktop);
    const auto tab = std::dynamic_pointer_cast<ClientTab>(desktop->GetClientTab());
    ASSERT_TRUE(tab);
    const auto window = tab->GetWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->HasVisibleTab());
    EXPECT_FALSE(window->IsMiniaturized());

    const std::int64_t number = tab->GetWindowNumber();
    ASSERT_NE(number, 0);
    klplatform::SetMiniaturized(number, true);
    EXPECT_TRUE(window->IsMiniaturized());
    klplatform::SetMiniaturized(number, false);
    EXPECT_FALSE(window->IsMiniaturized());
}

// A meeting shown only by its widgets has no remote screen that would end
// it: closing its window closes the panel's connections and leaves the
// meeting, for everyone when the user chose so.
TEST_F(SessionTabTest, ClosingAWidgetOnlyMeetingTabClosesThePanelsConnectionsAndLeaves)
{
    struct Case
    {
        const char* name;
        int mode;
        bool force;
        bool sessionEnding;
        std::size_t panelCloses;
        std::size_t removals;
    };
    const Case cases[] = {
        {"widgets, leave", ClientTab::kMeetingWidgets, false, false, 1, 1},
        {"widgets, end for everyone", ClientTab::kMeetingWidgets, true, false, 1, 1},
        // The session ends on its own and closes the window: nothing more.
        {"widgets, the session ending", ClientTab::kMeetingWidgets, false, true, 0, 0},
        {"meeting screen", ClientTab::kMeeting, false, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        param->connectionMode = 9;
        auto fresh = klshared::CPseudoSocket::Create();
        fresh->SetSocketID(kTabSession);
        auto session = kltest::TestableClient::Make(param);
        session->SetPseudoSocket(fresh);
        const auto panel = std::make_shared<kltest::NotingPanel>();
        session->SetControl(panel);
        const auto tab = ClientTab::Create(c.mode, session, {});
        tab->SetForceEndCollaboration(c.force);
        if (c.sessionEnding)
        {
            session->Close();
        }
        endpoint->TakeSent();

        tab->OnWindowClosed(false);
        // Without a session for the panel, its connections close as a
        // leave.
        EXPECT_EQ(panel->closes.size(), c.panelCloses);
        const auto removal = TakeSentOf(5, 6);
        ASSERT_EQ(removal.size(), c.removals);
        if (c.removals > 0)
        {
            EXPECT_EQ(removal[0].HasParam(100), c.force);
            EXPECT_TRUE(fresh->IsClosed());
        }
        session->SetControl(nullptr);
    }
}

}  // namespace
}  // namespace klgui
